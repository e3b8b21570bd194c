#include "watcher/watch_inbox.hpp"

#include <utility>

namespace chiplore::watcher {

void WatchInbox::push(Result<platform::FsEvent> item) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    items_.push_back(std::move(item));
  }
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
  if (!items_.empty()) {
    out = std::move(items_.front());
    items_.pop_front();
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
  return out;
}

void WatchInbox::hand_back(std::vector<ChangedFile> files) {
  std::lock_guard lock(mutex_);
  for (auto& f : files) handed_back_.push_back(std::move(f));
}

std::vector<ChangedFile> WatchInbox::take_handed_back() {
  std::lock_guard lock(mutex_);
  return std::exchange(handed_back_, {});
}

}  // namespace chiplore::watcher
