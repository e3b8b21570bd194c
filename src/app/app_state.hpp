// The one shared state of the process, built by setup and shared by every
// command: the database handle, the directory watcher and the manual
// import's cells. The configuration is not kept here: whoever needs it
// loads it from the database.
#pragma once

#include <memory>

#include "db/database.hpp"
#include "ingest/import_state.hpp"
#include "watcher/watcher.hpp"

namespace chiplore::app {

struct AppState {
  db::Database db;
  std::shared_ptr<watcher::WatchManager> watch;
  ingest::ImportState import;
};

// A fresh state around an open database: no watcher, the initial import cells.
AppState make_app_state(db::Database db);

}  // namespace chiplore::app
