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
#include "watcher/watched_folders.hpp"

namespace chiplore::watcher {

struct WatchTiming {
  std::chrono::milliseconds wait{400};    // longest wait for a change before looking at stop again
  std::chrono::milliseconds settle{350};  // pause after a change, so the writer can finish the file
  ingest::ReadRetry read{};
  std::chrono::milliseconds recheck{1000};  // how often a folder that is not there is looked for
};

// The running watcher: the notifier (its watches live as long as it does),
// the way to ask the thread to stop, the thread, and the configuration its
// changes are classified with.
struct WatchWorker {
  std::unique_ptr<platform::FsWatcher> watcher;
  std::shared_ptr<WatchInbox> stop;
  std::optional<std::thread> thread;
  models::AppConfig config;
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
  friend void stop_watcher(WatchManager&);
  std::optional<WatchWorker> take();

  mutable std::mutex start_mutex_;  // held for a whole start or stop
  bool poisoned_ = false;           // under start_mutex_; never cleared
  mutable std::mutex mutex_;        // held only to take or store the worker
  std::optional<WatchWorker> worker_;
};

// Everything the watcher thread owns.
struct WatchContext {
  std::shared_ptr<ingest::EventSink> app;
  db::Database db;
  models::AppConfig config;
  std::shared_ptr<WatchInbox> inbox;  // changes and stop requests
  WatchTiming timing;
  std::vector<ChangedFile> carried;   // handed over by the worker this one replaces
  // The worker's notifier, to watch again a folder that was lost; it outlives
  // the thread, which is always joined first. None: lost folders stay lost.
  platform::FsWatcher* notifier = nullptr;
  WatchedFolders folders;
};

// Stops the running worker, then starts a new one when the configuration
// enables the watcher and names a folder. Each watched folder gets a
// "watching directory" import event; a folder that does not exist gets an
// error event naming it, and is watched once it is there (see
// WatchedFolders). Fails with the notifier's error when an existing folder
// cannot be watched; no worker runs then. No change the old worker was told
// of is lost: the files it had not imported go to the new worker, or are
// imported before this returns when none starts.
Result<void> start_watcher(WatchManager& manager, const db::Database& db, const models::AppConfig& config,
                           std::shared_ptr<ingest::EventSink> app, WatchTiming timing = {});
Result<void> start_watcher(WatchManager& manager, const db::Database& db, const models::AppConfig& config,
                           std::shared_ptr<ingest::EventSink> app, WatchTiming timing,
                           const NotifierFactory& make_notifier);

// Stops the running worker, if any, and waits for its thread. For the end of
// the program: files still queued are left to the next manual import.
void stop_watcher(WatchManager& manager);

// The body of the watcher thread; returns on a stop request or when the
// notifier is gone. It waits for a change, lets the writers settle once, then
// imports every distinct file changed meanwhile once, in path order, and
// sends one "data-updated" for the batch. A stop between two files leaves
// the rest to the next worker; a failure ends the thread with an import
// event of kind "watcher", never the program. A folder the notifier reports
// lost, or that was missing, is looked for every `recheck` and imported from
// once it is back.
void watch_loop(WatchContext context) noexcept;

// The notifier's handler: hands each change to the watcher thread.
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
