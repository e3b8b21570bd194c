#include "watcher/watch_inbox.hpp"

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

}  // namespace chiplore::watcher
