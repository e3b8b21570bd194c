// A folder thread's mailbox: changes forwarded from the notifier's threads
// and stop requests from whoever restarts the watcher. A stop also wakes a
// waiting thread, so an idle watcher stops at once. It also carries the
// start's handshake with the thread (how setting up the folder went, then
// the go with the files handed over), and the end's: a stopping thread
// leaves here the files it had not imported yet, for the next worker, and
// says it has ended, so whoever stops it need not wait on a thread stuck
// in a share that stopped answering. The changes not yet looked at can be
// seen without taking them, so that their files are marked in the ledger
// as they arrive, also while the thread is busy with a long file.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "chiplore/error.hpp"
#include "ingest/file_kind.hpp"
#include "platform/fs_watcher.hpp"
#include "watcher/watched_folder.hpp"

namespace chiplore::watcher {

// A file the watcher was told of, with the kind its folder gives it.
struct ChangedFile {
  std::filesystem::path path;
  ingest::ImportFileKind kind = ingest::ImportFileKind::HandHistory;
  // Taken for its ledger row alone: imported only while that row still says
  // the import was cut short (an import under way may finish it first).
  bool cut_short = false;
};

// How setting up a folder's watch went.
struct FolderSetUp {
  enum class State { Watched, Missing, Failed };
  State state = State::Watched;
  Error failure;  // for Failed
};

class WatchInbox {
 public:
  enum class Next { Item, TimedOut, Closed };

  // From the folder thread. False when the start has stopped waiting for
  // it: the thread then records the outcome itself.
  bool report_set_up(FolderSetUp result);
  // From the start: the outcome, or none when it is not there by `deadline`
  // (the folder's file system does not answer).
  std::optional<FolderSetUp> wait_set_up(std::chrono::steady_clock::time_point deadline);
  // The start is settled: the thread may import, beginning with `carried`;
  // `earlier` is what the thread before it saw the folder hold (none: it
  // starts from what the folder holds).
  void begin(std::vector<ChangedFile> carried, std::optional<WatchedFolder> earlier = std::nullopt);
  // Waits for begin(); false when a stop came first.
  bool wait_begin(std::vector<ChangedFile>& carried, std::optional<WatchedFolder>& earlier);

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
  // The paths of the create and modify changes queued since the last call,
  // left in the queue.
  std::vector<std::filesystem::path> take_unnoted();
  // Waits until a change not yet noted is queued (true), or until no more
  // will come or end_noting() (false).
  bool wait_unnoted();
  void end_noting();
  // Waits until `deadline` or a stop request (true).
  bool wait_stop(std::chrono::steady_clock::time_point deadline);
  // Waits until no more changes will come (the events are closed).
  void wait_closed();

  // The files a worker was told of but did not import (it was stopped, or
  // failed). False, taking nothing, when the thread was left behind: it
  // imports them itself then.
  bool hand_back(std::vector<ChangedFile>& files);
  std::vector<ChangedFile> take_handed_back();

  // The thread has ended its work (from the thread, last).
  void mark_finished();
  bool wait_finished(std::chrono::steady_clock::time_point deadline);
  // The stopper gives up waiting: the thread then imports what it holds and
  // what it is told of until the events are closed. None when the thread
  // has handed back already: it ends at once, and its mailbox is the
  // stopper's.
  std::optional<std::vector<ChangedFile>> leave_behind();

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Result<platform::FsEvent>> items_;
  std::size_t noted_ = 0;  // of the changes queued, those at the front already noted
  std::vector<ChangedFile> handed_back_;
  bool handed_back_done_ = false;
  bool noting_ended_ = false;
  bool closed_ = false;
  int stops_ = 0;
  std::optional<FolderSetUp> set_up_;
  bool set_up_late_ = false;
  std::optional<std::vector<ChangedFile>> begun_;
  std::optional<WatchedFolder> earlier_;
  bool finished_ = false;
  bool left_behind_ = false;
};

}  // namespace chiplore::watcher
