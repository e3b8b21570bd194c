/*
 * Assembles the shared state, taking over the database handle by move.
 */
#include "app/app_state.hpp"

namespace chiplore::app {

AppState make_app_state(db::Database db) {
  return AppState{std::move(db), std::make_shared<watcher::WatchManager>(), ingest::new_import_state()};
}

}  // namespace chiplore::app
