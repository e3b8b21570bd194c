// Starting the folder watcher again after the configuration it watches for
// changed (a saved configuration, a restored database).
#pragma once

#include "app/commands.hpp"
#include "models/app_config.hpp"

namespace chiplore::app {

// Stops the running watcher and starts one for this configuration. A
// poisoned manager is a broken invariant: it goes to the crash log, and the
// call is still answered with its text.
Result<void> restart_watcher(CommandContext& c, const models::AppConfig& config);

}  // namespace chiplore::app
