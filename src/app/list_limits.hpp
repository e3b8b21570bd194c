// The limits the page's lists are read with: absent gives the default,
// then the value is kept within the bounds.
#pragma once

#include <cstdint>
#include <optional>

namespace chiplore::app {

std::int64_t hands_limit(std::optional<std::int64_t> requested);         // 500, 1..5000
std::int64_t chip_history_limit(std::optional<std::int64_t> requested);  // 1000, 1..10000
std::int64_t ev_timeline_limit(std::optional<std::int64_t> requested);   // 10000 (the query bounds it)

}  // namespace chiplore::app
