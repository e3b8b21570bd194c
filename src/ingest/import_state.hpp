// The shared cells of the manual import: the cancel and running flags and
// the progress shown to the page. Each cell is shared on its own, so the
// import task can hold them after the command that started it has returned.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "models/import_records.hpp"

namespace chiplore::ingest {

// A mutex around one ImportProgress, held only to copy the value in or out.
// A failure while it is held poisons it: reads then give the initial
// progress and writes are dropped.
class ProgressCell {
 public:
  models::ImportProgress get() const;
  void set(const models::ImportProgress& progress);

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  models::ImportProgress value_;
};

// The thread of the running (or last) import task. Not shared with the task
// itself; a new start and the owner's end join the previous one.
class ImportWorkerSlot {
 public:
  ImportWorkerSlot() = default;
  ImportWorkerSlot(const ImportWorkerSlot&) = delete;
  ImportWorkerSlot& operator=(const ImportWorkerSlot&) = delete;
  ~ImportWorkerSlot() { join(); }

  void replace(std::thread next);
  void join();

 private:
  std::mutex mutex_;
  std::thread thread_;
};

struct ImportState {
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<std::atomic<bool>> running;
  std::shared_ptr<ProgressCell> progress;
  std::shared_ptr<ImportWorkerSlot> worker;
};

// Flags false, the initial progress.
ImportState new_import_state();

models::ImportProgress get_import_progress(const ImportState& state);
void set_import_progress(const ImportState& state, const models::ImportProgress& progress);
// Stores a copy in the cell; nothing without a cell.
void update_import_progress(ProgressCell* cell, const models::ImportProgress& progress);
models::ImportProgress clone_import_progress(const models::ImportProgress& progress);

}  // namespace chiplore::ingest
