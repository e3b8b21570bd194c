// The watcher thread's mailbox: changes forwarded from the notifier's thread
// and stop requests from whoever restarts the watcher. A stop also wakes a
// waiting thread, so an idle watcher stops at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "chiplore/error.hpp"
#include "platform/fs_watcher.hpp"

namespace chiplore::watcher {

class WatchInbox {
 public:
  enum class Next { Item, TimedOut, Closed };

  // From the notifier's thread; dropped once the events are closed.
  void push(Result<platform::FsEvent> item);
  // The notifier is gone: no more changes will come.
  void close_events();
  void request_stop();

  // True (and the request used up) when a stop was asked.
  bool take_stop();
  // Waits up to `timeout` for the next change. A stop request ends the wait
  // early with TimedOut, leaving the request for take_stop.
  Next wait_next(std::chrono::milliseconds timeout, Result<platform::FsEvent>& out);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Result<platform::FsEvent>> items_;
  bool closed_ = false;
  int stops_ = 0;
};

}  // namespace chiplore::watcher
