/*
 * Runs a planned import in the background and reports how it goes. start_import claims the running
 * flag, plans, stores the first progress and hands an ImportTask to a worker thread; import_worker
 * runs run_import_loop over the files and then stores the finished progress. The starter and the
 * worker share the cancel flag, the running flag and the progress cell. Whoever holds the running
 * flag must clear it on each way out, or no later import can start.
 */
#include "ingest/import_run.hpp"

#include <exception>
#include <thread>

#include "chiplore/failure_report.hpp"
#include "db/clock.hpp"
#include "db/config_store.hpp"
#include "ingest/ingest_file.hpp"

namespace chiplore::ingest {
namespace {

// The cell is written before the event goes out, so a listener that reads it on the event finds
// this progress or a later one. A failed emit does not stop the import.
void publish(ProgressCell* cell, EventSink& sink, const models::ImportProgress& progress) {
  update_import_progress(cell, progress);
  (void)sink.emit(kImportProgressEvent, json::to_text(progress));
}

}  // namespace

models::ImportSummary run_import_loop(const db::Database& db, const models::AppConfig& config,
                                      const std::vector<PlannedFile>& files, const std::atomic<bool>& cancel,
                                      ProgressCell* progress_cell, EventSink& sink, models::ImportProgress first,
                                      ReadRetry retry) {
  models::ImportSummary total;
  models::ImportProgress progress = std::move(first);
  progress.files_total = static_cast<std::uint32_t>(files.size());
  progress.summary = {};
  for (const PlannedFile& file : files) {
    // Cancel is looked at between files, so a file already begun is finished and counted.
    if (cancel.load()) {
      progress.cancelled = true;
      publish(progress_cell, sink, progress);
      break;
    }
    progress.current_path = path_text(file.path);
    publish(progress_cell, sink, progress);
    FileImport imported = import_file(db, config, file.path, file.kind, retry);
    merge_import_summary(total, std::move(imported.summary));
    ++progress.files_processed;
    progress.summary = total;
    publish(progress_cell, sink, progress);
    // Nothing more can be stored: the file's event says why, and the run
    // ends with what was committed so far.
    if (imported.storage_failure) break;
  }
  return total;
}

void import_worker(ImportTask task) noexcept {
  models::ImportSummary total;
  try {
    total = run_import_loop(task.db, task.config, task.plan.files, *task.cancel, task.progress.get(), *task.sink,
                            task.first, task.retry);
  } catch (const std::exception& e) {
    // Nothing may keep the running flag set: the failure is reported in the run's errors.
    report_contained_failure();
    // The loop threw before it could return, so total is still empty here. The cell has the sum as
    // of the last publish: if the fourth file throws, the counts of the first three are kept.
    total = task.progress->get().summary;
    total.errors.push_back(fmt::format("import stopped: {}", e.what()));
  } catch (...) {
    report_contained_failure();
    total = task.progress->get().summary;
    total.errors.push_back("import stopped by an unknown failure");
  }
  try {
    const bool cancelled = task.cancel->load();
    models::ImportProgress finished = task.progress->get();
    finished.running = false;
    finished.cancelled = cancelled;
    finished.finished_at = db::now_rfc3339();
    finished.current_path.reset();
    finished.summary = total;
    // The finished progress is stored before the running flag is cleared. In the other order a new
    // import could take the flag, store its first progress and have it overwritten by this one.
    task.progress->set(finished);
    task.running->store(false);
    (void)task.sink->emit(kImportProgressEvent, json::to_text(finished));
    (void)task.sink->emit(kDataUpdatedEvent, json::to_text(total));
  } catch (...) {
    task.running->store(false);
  }
}

Result<models::ImportEstimate> start_import(const ImportState& state, const db::Database& db,
                                            std::shared_ptr<EventSink> sink, const models::ImportOptions& options,
                                            ReadRetry retry) {
  // exchange tests and takes the flag in one step, so of two starts at the same moment just one
  // goes on.
  if (state.running->exchange(true)) return fail("an import is already running");
  auto planned = [&]() -> Result<std::pair<models::AppConfig, ImportPlan>> {
    auto config = db::load_config(db);
    if (!config) return std::unexpected(std::move(config.error()));
    if (auto valid = validate_import_config(*config); !valid) return std::unexpected(std::move(valid.error()));
    auto plan = plan_import(*config, options);
    if (!plan) return std::unexpected(std::move(plan.error()));
    return std::pair{std::move(*config), std::move(*plan)};
  }();
  if (!planned) {
    state.running->store(false);
    return std::unexpected(std::move(planned.error()));
  }
  auto& [config, plan] = *planned;
  // Cleared while the running flag is held, so no other run's loop is reading it. A cancel left
  // over from an earlier run would otherwise stop this one before its first file.
  state.cancel->store(false);

  // Put back when no worker can be started: the import never ran.
  const models::ImportProgress before = get_import_progress(state);
  models::ImportProgress first;
  first.running = true;
  first.started_at = db::now_rfc3339();
  first.files_total = static_cast<std::uint32_t>(plan.files.size());
  first.estimate = plan.estimate;
  set_import_progress(state, first);
  (void)sink->emit(kImportProgressEvent, json::to_text(first));

  models::ImportEstimate estimate = plan.estimate;
  // sink is moved into the task below; this second pointer lets the catch block still emit.
  const std::shared_ptr<EventSink> events = sink;
  ImportTask task{std::move(sink), db,     state.cancel, state.running, state.progress,
                  std::move(config), std::move(plan), first, retry};
  try {
    // Behind a shared_ptr the task, with its whole file list, is not copied along with the
    // std::function. The body runs once, so it may move the task out.
    auto owned = std::make_shared<ImportTask>(std::move(task));
    state.worker->start([owned] { import_worker(std::move(*owned)); });
  } catch (const std::system_error& e) {
    // Put back before the flag is released, so that it cannot overwrite the progress of an import
    // started right after.
    set_import_progress(state, before);
    state.running->store(false);
    (void)events->emit(kImportProgressEvent, json::to_text(before));
    return fail("failed to start the import: {}", e.what());
  }
  return estimate;
}

bool cancel_import(const ImportState& state) {
  // Set even when nothing runs; that does no harm, as start_import clears it before its worker
  // starts.
  state.cancel->store(true);
  return state.running->load();
}

}  // namespace chiplore::ingest
