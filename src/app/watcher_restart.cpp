/*
 * Hands the shared state, event sink and timing to the watcher, and reports a failed start as a
 * panic only when its manager is poisoned.
 */
#include "app/watcher_restart.hpp"

#include "app/crash_log.hpp"

namespace chiplore::app {

Result<void> restart_watcher(CommandContext& c, const models::AppConfig& config) {
  auto started = watcher::start_watcher(*c.state.watch, c.state.db, config, c.events, c.watch_timing);
  if (!started && c.state.watch->poisoned()) report_panic(started.error().message(), __FILE__, __LINE__);
  return started;
}

}  // namespace chiplore::app
