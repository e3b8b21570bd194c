// The directory watcher: watches the configured folders recursively and
// imports new or changed ".txt" files as the poker client writes them, then
// tells the page with "data-updated". It publishes no progress and ignores
// the manual import's running flag; the database lock serialises the two.
// At most one watcher runs; each start first stops the one that runs.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "chiplore/error.hpp"
#include "db/database.hpp"
#include "ingest/event_sink.hpp"
#include "ingest/file_kind.hpp"
#include "ingest/read_file.hpp"
#include "models/app_config.hpp"
#include "platform/fs_watcher.hpp"
#include "watcher/watch_inbox.hpp"
#include "watcher/watched_folder.hpp"

namespace chiplore::watcher {

struct WatchTiming {
  std::chrono::milliseconds wait{400};    // longest wait for a change before looking at stop again
  std::chrono::milliseconds settle{350};  // pause after a change, so the writer can finish the file
  ingest::ReadRetry read{};
  std::chrono::milliseconds recheck{1000};  // how often a folder that is not there is looked for
  // How long a start waits for a folder's file system to answer, and a stop
  // for a folder's thread to end. A share that does not answer by then is
  // left to its thread: a command or the program's end never waits on it.
  std::chrono::milliseconds patience{1000};
};

// One configured folder's part of the running watcher: its notifier (its
// watches live as long as it does), its thread and the thread's mailbox.
// Each folder has its own, so a folder whose file system stops answering
// holds up only itself.
struct FolderWorker {
  std::shared_ptr<platform::FsWatcher> notifier;
  std::shared_ptr<WatchInbox> inbox;
  std::optional<std::thread> thread;
  ingest::ImportFileKind kind = ingest::ImportFileKind::HandHistory;  // of the files its thread imports
  // Its thread did not end in time: it imports, before it ends, what it
  // holds and what reached its mailbox until its watches ended.
  bool left_behind = false;
  std::vector<ChangedFile> handed_back;      // what it had handed back by then
};

// The running watcher: a part per watched folder, the configuration its
// changes are classified with, and the database their marks go to.
struct WatchWorker {
  std::vector<FolderWorker> folders;
  models::AppConfig config;
  db::Database db;
};

// Makes the change notifier; the platform's own unless a test gives another.
using NotifierFactory = std::function<Result<std::unique_ptr<platform::FsWatcher>>(platform::FsEventHandler)>;

// The optional running worker. Starts are serialised: a start waits for the
// one before it, so the worker that runs is always that of the newest start.
// A failure that escapes a start or a stop while it holds the manager
// poisons it: every later start fails with "watch manager mutex poisoned".
class WatchManager {
 public:
  WatchManager() = default;
  WatchManager(const WatchManager&) = delete;
  WatchManager& operator=(const WatchManager&) = delete;
  ~WatchManager();

  bool running() const;
  bool poisoned() const;

 private:
  friend Result<void> start_watcher(WatchManager&, const db::Database&, const models::AppConfig&,
                                    std::shared_ptr<ingest::EventSink>, WatchTiming, const NotifierFactory&);
  friend void stop_watcher(WatchManager&, std::chrono::milliseconds);
  std::optional<WatchWorker> take();

  mutable std::mutex start_mutex_;  // held for a whole start or stop
  bool poisoned_ = false;           // under start_mutex_; never cleared
  mutable std::mutex mutex_;        // held only to take or store the worker
  std::optional<WatchWorker> worker_;
  std::shared_ptr<FolderMemory> memory_ = std::make_shared<FolderMemory>();  // across its workers
};

// Everything a folder's thread owns.
struct WatchContext {
  std::shared_ptr<ingest::EventSink> app;
  db::Database db;
  models::AppConfig config;
  std::shared_ptr<WatchInbox> inbox;  // changes, stop requests, the start's handshake
  WatchTiming timing;
  std::string folder;                 // as configured
  ingest::ImportFileKind kind = ingest::ImportFileKind::HandHistory;  // of the files this thread imports
  // The folder's notifier, to watch it (and again once lost). None: the
  // folder counts as watched, and lost folders stay lost.
  std::shared_ptr<platform::FsWatcher> notifier;
  // Where the thread leaves what it saw the folder hold when it ends; none:
  // nowhere. What the thread before it saw comes with the start's go.
  std::shared_ptr<FolderMemory> memory;
};

// Stops the running worker, then starts a new one when the configuration
// enables the watcher and names a folder. Each watched folder gets a
// "watching directory" import event; a folder that does not exist gets an
// error event naming it, and is watched once it is there (see
// WatchedFolder); so does a folder whose file system does not answer
// within `timing.patience` (one patience for the whole start: the old
// worker's threads end while the new ones set up their watches). Fails
// with the notifier's error when an existing folder cannot be watched; no
// worker runs then. No change the old worker was told of is lost: the files it had not imported go to the new
// worker, or are imported before this returns when none starts; a folder
// thread still at work after `timing.patience` (deep in a long file, or
// stuck on a share) imports them itself before it ends, with the
// configuration it was started with. Each folder then imports, first, the
// files in it whose import was cut short or never began (their ledger row
// is not complete: a quit, a crash, a kill, a power cut); the rows of such
// files that are gone are removed.
Result<void> start_watcher(WatchManager& manager, const db::Database& db, const models::AppConfig& config,
                           std::shared_ptr<ingest::EventSink> app, WatchTiming timing = {});
Result<void> start_watcher(WatchManager& manager, const db::Database& db, const models::AppConfig& config,
                           std::shared_ptr<ingest::EventSink> app, WatchTiming timing,
                           const NotifierFactory& make_notifier);

// Stops the running worker, if any, and waits up to `patience` for its
// folders' threads, all against one deadline; one still at work then is left to end on its own, or
// with the program. For the end of the program: the files the watcher was
// told of and did not import are marked in the ledger, and the next start
// imports them.
void stop_watcher(WatchManager& manager, std::chrono::milliseconds patience = WatchTiming{}.patience);

// The body of a folder's thread; returns on a stop request or when the
// notifier is gone. It sets up the folder's watch and reports how that went,
// waits for the start's go, reads what the folder holds (so a start never
// waits on that read), then imports the files handed over and those of the
// folder cut short, then waits for a change, lets the writers settle
// once, imports every distinct file of its kind changed meanwhile once, in
// path order, and sends one "data-updated" for the batch. Each file is marked
// in the ledger as its change arrives (QueuedMarks). A stop between two
// files leaves the rest to the next worker (or, when the stopper gave up
// waiting, imports them first, and what reached its mailbox until its
// watches ended); a failure ends the thread with an import
// event of kind "watcher", never the program. A folder the notifier reports
// lost, or that was missing, is looked for every `recheck` and imported from
// once it is back (WatchedFolder).
void watch_loop(WatchContext context) noexcept;

// The notifier's handler: hands each change to the folder's thread.
void forward_watch_event(WatchInbox& inbox, Result<platform::FsEvent> result);

// handHistoryDir, then tournamentSummaryDir, each when set and not empty.
std::vector<std::string> configured_import_dirs(const models::AppConfig& config);

// The kind of a changed file, by the configured folder it lies in: whole path
// components, compared with this platform's case rule. When it lies in both
// (one folder inside the other) the deeper folder decides; equal folders
// give a hand history. None outside both.
std::optional<ingest::ImportFileKind> classify_watched_path(const models::AppConfig& config,
                                                            const std::filesystem::path& path);

// The ".txt" files named by a change: the paths that are such files, and
// those found at any depth in paths that are folders; sorted, without repeats.
std::vector<std::filesystem::path> collect_changed_files(const std::vector<std::filesystem::path>& paths);

}  // namespace chiplore::watcher
