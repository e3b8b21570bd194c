/*
 * A mutex-guarded mailbox between a folder thread, the notifier feeding it and whoever starts or
 * stops it. Changes enter at the back of one queue and leave from the front, while a count of
 * noted entries lets a second reader see their paths without removing them. The start goes from
 * reported set-up to begin; the end is settled between handing files back and being left behind.
 * All waits share one condition variable, each with its own predicate.
 */
#include "watcher/watch_inbox.hpp"

#include <utility>

namespace chiplore::watcher {

void WatchInbox::push(Result<platform::FsEvent> item) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    items_.push_back(std::move(item));
  }
  // Waiters with different predicates share cv_, so waking just one could pick a thread whose
  // condition is still false and leave the right one asleep.
  cv_.notify_all();
}

void WatchInbox::close_events() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  cv_.notify_all();
}

void WatchInbox::request_stop() {
  {
    std::lock_guard lock(mutex_);
    // Requests are counted: two calls need two successful take_stop calls before stop_requested
    // turns false.
    ++stops_;
  }
  cv_.notify_all();
}

bool WatchInbox::take_stop() {
  std::lock_guard lock(mutex_);
  if (stops_ == 0) return false;
  --stops_;
  return true;
}

bool WatchInbox::stop_requested() const {
  std::lock_guard lock(mutex_);
  return stops_ > 0;
}

WatchInbox::Next WatchInbox::wait_next(std::chrono::milliseconds timeout, Result<platform::FsEvent>& out) {
  std::unique_lock lock(mutex_);
  cv_.wait_for(lock, timeout, [&] { return !items_.empty() || closed_ || stops_ > 0; });
  // Queued changes win over closing and stopping, so a closed inbox is emptied before Closed is
  // returned.
  if (!items_.empty()) {
    out = std::move(items_.front());
    items_.pop_front();
    // noted_ counts from the front, so it shrinks with the queue: with 5 queued and 3 noted, 4 and
    // 2 remain.
    if (noted_ > 0) --noted_;
    return Next::Item;
  }
  return closed_ ? Next::Closed : Next::TimedOut;
}

std::vector<Result<platform::FsEvent>> WatchInbox::drain() {
  std::lock_guard lock(mutex_);
  std::vector<Result<platform::FsEvent>> out;
  out.reserve(items_.size());
  for (auto& item : items_) out.push_back(std::move(item));
  items_.clear();
  noted_ = 0;
  return out;
}

std::vector<std::filesystem::path> WatchInbox::take_unnoted() {
  std::lock_guard lock(mutex_);
  std::vector<std::filesystem::path> out;
  for (std::size_t i = noted_; i < items_.size(); ++i) {
    const auto& item = items_[i];
    if (!item || (item->kind != platform::FsEventKind::Create && item->kind != platform::FsEventKind::Modify)) continue;
    out.insert(out.end(), item->paths.begin(), item->paths.end());
  }
  // Errors and other kinds skipped above count as noted too; otherwise wait_unnoted would return
  // at once for them again and again.
  noted_ = items_.size();
  return out;
}

bool WatchInbox::wait_unnoted() {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return items_.size() > noted_ || closed_ || noting_ended_; });
  return items_.size() > noted_ && !noting_ended_;
}

void WatchInbox::end_noting() {
  {
    std::lock_guard lock(mutex_);
    noting_ended_ = true;
  }
  cv_.notify_all();
}

bool WatchInbox::wait_stop(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return cv_.wait_until(lock, deadline, [&] { return stops_ > 0; });
}

void WatchInbox::wait_closed() {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return closed_; });
}

bool WatchInbox::report_set_up(FolderSetUp result) {
  {
    std::lock_guard lock(mutex_);
    // Checked under the lock wait_set_up gives up under, so a result is either stored for the
    // start or refused here, not both.
    if (set_up_late_) return false;
    set_up_ = std::move(result);
  }
  cv_.notify_all();
  return true;
}

std::optional<FolderSetUp> WatchInbox::wait_set_up(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  if (!cv_.wait_until(lock, deadline, [&] { return set_up_.has_value(); })) {
    set_up_late_ = true;
    return std::nullopt;
  }
  return std::move(set_up_);
}

void WatchInbox::begin(std::vector<ChangedFile> carried, std::optional<WatchedFolder> earlier) {
  {
    std::lock_guard lock(mutex_);
    begun_ = std::move(carried);
    earlier_ = std::move(earlier);
  }
  cv_.notify_all();
}

bool WatchInbox::wait_begin(std::vector<ChangedFile>& carried, std::optional<WatchedFolder>& earlier) {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return begun_.has_value() || stops_ > 0; });
  // A begin that has arrived wins over a pending stop, so the carried files still reach the
  // thread.
  if (!begun_) return false;
  carried = std::exchange(*begun_, {});
  earlier = std::exchange(earlier_, std::nullopt);
  return true;
}

bool WatchInbox::hand_back(std::vector<ChangedFile>& files) {
  std::lock_guard lock(mutex_);
  if (left_behind_) return false;
  for (auto& f : files) handed_back_.push_back(std::move(f));
  files.clear();
  // Set even when files is empty, since it records that the thread handed back, not that anything
  // was left.
  handed_back_done_ = true;
  return true;
}

void WatchInbox::mark_finished() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  cv_.notify_all();
}

bool WatchInbox::wait_finished(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return cv_.wait_until(lock, deadline, [&] { return finished_; });
}

std::optional<std::vector<ChangedFile>> WatchInbox::leave_behind() {
  std::lock_guard lock(mutex_);
  // Whichever of hand_back and leave_behind takes the lock first decides, and the other is
  // refused, so one side alone owns the files.
  if (handed_back_done_) return std::nullopt;
  left_behind_ = true;
  return std::exchange(handed_back_, {});
}

std::vector<ChangedFile> WatchInbox::take_handed_back() {
  std::lock_guard lock(mutex_);
  return std::exchange(handed_back_, {});
}

}  // namespace chiplore::watcher
