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

void ImportWorkerSlot::replace(std::thread next) {
  std::thread previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::move(thread_);
    thread_ = std::move(next);
  }
  if (previous.joinable()) previous.join();
}

void ImportWorkerSlot::join() {
  std::thread current;
  {
    std::lock_guard lock(mutex_);
    current = std::move(thread_);
  }
  if (current.joinable()) current.join();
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

models::ImportProgress clone_import_progress(const models::ImportProgress& progress) { return progress; }

}  // namespace chiplore::ingest
