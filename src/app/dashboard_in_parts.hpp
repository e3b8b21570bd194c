// The dashboard answer whose list of every entry goes to the caller in
// parts while it is read, ahead of the rest of the answer.
#pragma once

#include <string>

#include "app/commands.hpp"

namespace chiplore::app {

// The list goes to `ahead` as it is read, and the answer has null in its
// place, with the list's order in `ahead.order_json`; when the taker stops
// taking parts, the answer is the whole text after all.
Result<std::string> dashboard_with_list_in_parts(CommandContext& c, ListPartSink& ahead);

}  // namespace chiplore::app
