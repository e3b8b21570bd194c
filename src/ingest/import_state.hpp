// The shared cells of the manual import: the cancel and running flags and
// the progress shown to the page. Each cell is shared on its own, so the
// import task can hold them after the command that started it has returned.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

// The threads of import tasks. Not shared with the tasks themselves. A task
// that has ended is joined at the next start; the owner's end joins them
// all. A start never waits for a task still sending its last events, which
// may need the caller's own thread to be delivered.
class ImportWorkerSlot {
 public:
  ImportWorkerSlot() = default;
  ImportWorkerSlot(const ImportWorkerSlot&) = delete;
  ImportWorkerSlot& operator=(const ImportWorkerSlot&) = delete;
  ~ImportWorkerSlot() { join(); }

  // Runs the body on a thread of its own; throws std::system_error when no
  // thread can be started.
  void start(std::function<void()> body);
  // Waits for every task.
  void join();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::vector<Worker> workers_;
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

}  // namespace chiplore::ingest
