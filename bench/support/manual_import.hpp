// The manual import as the program runs it, for the import benchmarks: the
// player and both folders saved (the watcher off), then the plan and the
// run on the import's own worker thread.
#pragma once

#include <memory>
#include <string>

#include "db/database.hpp"
#include "ingest/event_sink.hpp"
#include "models/import_records.hpp"

namespace chiplore::bench {

struct ManualImport {
  models::ImportProgress done;  // the finished progress
  double seconds = 0;           // from the start to the worker's end
};

// Ends the program (support/die.hpp) when the folders cannot be saved or the
// import cannot start.
ManualImport run_manual_import(const db::Database& db, const std::string& hero, const std::string& hh,
                               const std::string& ts, const std::string& range,
                               std::shared_ptr<ingest::EventSink> sink);

}  // namespace chiplore::bench
