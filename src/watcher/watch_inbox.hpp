// The watcher thread's mailbox: changes forwarded from the notifier's thread
// and stop requests from whoever restarts the watcher. A stop also wakes a
// waiting thread, so an idle watcher stops at once. A stopping thread leaves
// here the files it had not imported yet, for the next worker.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <vector>

#include "chiplore/error.hpp"
#include "ingest/file_kind.hpp"
#include "platform/fs_watcher.hpp"

namespace chiplore::watcher {

// A file the watcher was told of, with the kind its folder gives it.
struct ChangedFile {
  std::filesystem::path path;
  ingest::ImportFileKind kind = ingest::ImportFileKind::HandHistory;
};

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
  // True when a stop was asked; the request stays for take_stop.
  bool stop_requested() const;
  // Waits up to `timeout` for the next change. A stop request ends the wait
  // early with TimedOut, leaving the request for take_stop.
  Next wait_next(std::chrono::milliseconds timeout, Result<platform::FsEvent>& out);
  // Every change queued now, oldest first, without waiting.
  std::vector<Result<platform::FsEvent>> drain();

  // The files a worker was told of but did not import (it was stopped, or failed).
  void hand_back(std::vector<ChangedFile> files);
  std::vector<ChangedFile> take_handed_back();

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Result<platform::FsEvent>> items_;
  std::vector<ChangedFile> handed_back_;
  bool closed_ = false;
  int stops_ = 0;
};

}  // namespace chiplore::watcher
