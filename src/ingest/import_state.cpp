/*
 * Implements the state that an import task shares with its starter: a locked progress value and
 * the slot that owns the worker threads. Progress goes in and out as copies, and a done flag per
 * thread tells start which threads it can join without a long wait.
 */
#include "ingest/import_state.hpp"

namespace chiplore::ingest {

models::ImportProgress ProgressCell::get() const {
  std::lock_guard lock(mutex_);
  if (poisoned_) return {};
  return value_;
}

void ProgressCell::set(const models::ImportProgress& progress) {
  std::lock_guard lock(mutex_);
  if (poisoned_) return;
  try {
    value_ = progress;
  } catch (...) {
    poisoned_ = true;  // the value may be half-assigned
    throw;
  }
}

void ImportWorkerSlot::start(std::function<void()> body) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  // Started before the list is touched, so a failed start leaves workers_ as it was. An exception
  // that leaves body would end the process.
  std::thread thread([body = std::move(body), done] {
    body();
    done->store(true);
  });
  std::vector<Worker> ended;
  {
    std::lock_guard lock(mutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (it->done->load()) {
        ended.push_back(std::move(*it));
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
    workers_.push_back({std::move(thread), std::move(done)});
  }
  for (auto& w : ended) w.thread.join();  // already past their last step
}

void ImportWorkerSlot::join() {
  // The list is taken out under the mutex and joined without it, so the wait does not block a
  // start.
  std::vector<Worker> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(workers_);
  }
  for (auto& w : all) {
    if (w.thread.joinable()) w.thread.join();
  }
}

ImportState new_import_state() {
  return ImportState{std::make_shared<std::atomic<bool>>(false), std::make_shared<std::atomic<bool>>(false),
                     std::make_shared<ProgressCell>(), std::make_shared<ImportWorkerSlot>()};
}

models::ImportProgress get_import_progress(const ImportState& state) { return state.progress->get(); }

void set_import_progress(const ImportState& state, const models::ImportProgress& progress) {
  state.progress->set(progress);
}

void update_import_progress(ProgressCell* cell, const models::ImportProgress& progress) {
  if (cell != nullptr) cell->set(progress);
}


}  // namespace chiplore::ingest
