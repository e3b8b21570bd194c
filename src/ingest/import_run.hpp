// Running a planned import on a worker thread, one file at a time, with
// progress, cancel and the events "import-progress" and "data-updated".
// At most one manual import runs at a time.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "chiplore/error.hpp"
#include "db/database.hpp"
#include "ingest/event_sink.hpp"
#include "ingest/import_state.hpp"
#include "ingest/plan.hpp"
#include "ingest/read_file.hpp"
#include "models/app_config.hpp"
#include "models/import_records.hpp"

namespace chiplore::ingest {

// Imports the files in order; before each file it stops when cancel is set,
// and after a file whose storing failed because the database or the disk is
// full (or on an I/O error) it stops too, keeping what was committed.
// Publishes the progress (stores it, then emits "import-progress") before and
// after every file. Returns the run's total.
models::ImportSummary run_import_loop(const db::Database& db, const models::AppConfig& config,
                                      const std::vector<PlannedFile>& files, const std::atomic<bool>& cancel,
                                      ProgressCell* progress, EventSink& sink, models::ImportProgress first,
                                      ReadRetry retry = {});

// Everything the import task needs, handed over by start_import.
struct ImportTask {
  std::shared_ptr<EventSink> sink;
  db::Database db;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<std::atomic<bool>> running;
  std::shared_ptr<ProgressCell> progress;
  models::AppConfig config;
  ImportPlan plan;
  models::ImportProgress first;
  ReadRetry retry{};
};

// The task body: the loop, then the finished progress, the running flag
// cleared (also when the loop fails unexpectedly), the last "import-progress"
// and "data-updated" with the run's total.
void import_worker(ImportTask task) noexcept;

// The start of a manual import: takes the running flag ("an import is
// already running" when taken), loads and checks the configuration, plans,
// clears cancel, publishes the first progress and starts the task on a
// thread of its own. Answers the plan's estimate; on failure the running
// flag is free again, and when no thread can be started the stored progress
// is put back as it was (and published again).
Result<models::ImportEstimate> start_import(const ImportState& state, const db::Database& db,
                                            std::shared_ptr<EventSink> sink, const models::ImportOptions& options,
                                            ReadRetry retry = {});

// Asks the running import to stop before its next file; answers whether one runs.
bool cancel_import(const ImportState& state);

}  // namespace chiplore::ingest
