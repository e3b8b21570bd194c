#include "watcher/watcher.hpp"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

#include "chiplore/failure_report.hpp"
#include "db/import_log.hpp"
#include "ingest/ingest_file.hpp"
#include "ingest/walk.hpp"

namespace chiplore::watcher {
namespace {

namespace fs = std::filesystem;
using ingest::ImportFileKind;

bool same_component(const fs::path& a, const fs::path& b) {
#ifdef _WIN32
  // Windows folders compare without regard to letter case.
  return _wcsicmp(a.c_str(), b.c_str()) == 0;
#else
  return a == b;
#endif
}

// The non-empty components of a path after lexical normalisation.
std::vector<fs::path> components(const fs::path& p) {
  std::vector<fs::path> out;
  for (const auto& part : p.lexically_normal()) {
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

// The number of the folder's components when the file lies inside it, else 0.
std::size_t depth_inside(const std::vector<fs::path>& file, const std::optional<std::string>& folder) {
  if (!folder || folder->empty()) return 0;
  const auto dir = components(*folder);
  if (dir.empty() || dir.size() > file.size()) return 0;
  for (std::size_t i = 0; i < dir.size(); ++i) {
    if (!same_component(dir[i], file[i])) return 0;
  }
  return dir.size();
}

// Marks the manager poisoned when an exception leaves the scope it guards,
// as a poisoned mutex would be: what it holds may be half-changed.
class PoisonOnUnwind {
 public:
  explicit PoisonOnUnwind(bool& poisoned) : poisoned_(poisoned), at_entry_(std::uncaught_exceptions()) {}
  PoisonOnUnwind(const PoisonOnUnwind&) = delete;
  PoisonOnUnwind& operator=(const PoisonOnUnwind&) = delete;
  ~PoisonOnUnwind() {
    if (std::uncaught_exceptions() > at_entry_) poisoned_ = true;
  }

 private:
  bool& poisoned_;
  int at_entry_;
};

// Adds the paths of a create or modify change; records a notifier error; notes
// a lost folder in `folders` (none: the worker is going, its successor looks
// at the folders itself).
void take_change(const db::Database& db, Result<platform::FsEvent> item, std::vector<fs::path>& paths,
                 WatchedFolders* folders) {
  if (!item) {
    (void)db::add_import_event(db, "watcher", "<watcher>", "error", item.error().message());
    return;
  }
  if (item->kind == platform::FsEventKind::Lost) {
    if (folders) {
      for (const fs::path& p : item->paths) folders->lost(db, p);
    }
    return;
  }
  if (item->kind != platform::FsEventKind::Create && item->kind != platform::FsEventKind::Modify) return;
  for (fs::path& p : item->paths) paths.push_back(std::move(p));
}

// The files of the changed paths that lie in a configured folder, with their kinds.
std::vector<ChangedFile> classify_files(const models::AppConfig& config, const std::vector<fs::path>& paths) {
  std::vector<ChangedFile> out;
  for (fs::path& file : collect_changed_files(paths)) {
    if (const auto kind = classify_watched_path(config, file)) out.push_back({std::move(file), *kind});
  }
  return out;
}

// One list in path order with each file once; the first entry of a file keeps its kind.
void merge_files(std::vector<ChangedFile>& into, std::vector<ChangedFile> more) {
  for (auto& f : more) into.push_back(std::move(f));
  auto by_path = [](const ChangedFile& a, const ChangedFile& b) { return a.path.compare(b.path) < 0; };
  std::stable_sort(into.begin(), into.end(), by_path);
  into.erase(std::unique(into.begin(), into.end(),
                         [](const ChangedFile& a, const ChangedFile& b) { return a.path == b.path; }),
             into.end());
}

void tell_page(ingest::EventSink& app, const models::ImportSummary& batch) {
  if (batch.hands_imported > 0 || batch.summaries_imported > 0 || !batch.errors.empty()) {
    (void)app.emit(ingest::kDataUpdatedEvent, json::to_text(batch));
  }
}

// Asks the worker's thread to stop and waits for it; its watches stay.
void halt(WatchWorker& worker) {
  worker.stop->request_stop();
  if (worker.thread && worker.thread->joinable()) worker.thread->join();
  worker.thread.reset();
}

// Ends a halted worker's watches and gives every file it was told of but did
// not import: those it handed back and those still queued.
std::vector<ChangedFile> release(std::optional<WatchWorker> worker, const db::Database& db) {
  if (!worker) return {};
  worker->watcher.reset();  // ends its watches, delivers what the system still held, closes the events
  std::vector<fs::path> paths;
  for (auto& item : worker->stop->drain()) take_change(db, std::move(item), paths, nullptr);
  std::vector<ChangedFile> files = worker->stop->take_handed_back();
  merge_files(files, classify_files(worker->config, paths));
  return files;
}

void import_now(const db::Database& db, const models::AppConfig& config, const std::vector<ChangedFile>& files,
                ingest::EventSink& app, const ingest::ReadRetry& read) {
  models::ImportSummary batch;
  for (const ChangedFile& f : files) models::merge_import_summary(batch, ingest::ingest_file(db, config, f.path, f.kind, read));
  tell_page(app, batch);
}

// The cycles of watch_loop. `pending` holds the files of the batch not yet
// imported; whatever is left in it when this returns or throws is handed back.
void run_cycles(WatchContext& context, std::vector<ChangedFile>& pending) {
  WatchInbox& inbox = *context.inbox;
  while (true) {
    if (inbox.take_stop()) return;
    std::vector<fs::path> paths;
    if (pending.empty()) {
      Result<platform::FsEvent> item{platform::FsEvent{}};
      const auto next = inbox.wait_next(context.timing.wait, item);
      if (next == WatchInbox::Next::Closed) return;
      if (next == WatchInbox::Next::Item) take_change(context.db, std::move(item), paths, &context.folders);
      if (context.notifier) context.folders.look_again(context.db, *context.notifier, context.timing.recheck, paths);
      if (paths.empty()) continue;
    }
    // One pause per batch: a burst of files costs one wait, not one per change.
    std::this_thread::sleep_for(context.timing.settle);
    for (auto& item : inbox.drain()) take_change(context.db, std::move(item), paths, &context.folders);
    merge_files(pending, classify_files(context.config, paths));

    models::ImportSummary batch;
    std::size_t done = 0;
    // A file that throws is not tried again by the next worker.
    auto drop_done = [&] { pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(done)); };
    try {
      for (; done < pending.size() && !inbox.stop_requested(); ++done) {
        const ChangedFile& file = pending[done];
        models::merge_import_summary(batch, ingest::ingest_file(context.db, context.config, file.path, file.kind,
                                                                context.timing.read));
      }
    } catch (...) {
      ++done;
      drop_done();
      throw;
    }
    drop_done();
    tell_page(*context.app, batch);
  }
}

}  // namespace

WatchManager::~WatchManager() { stop_watcher(*this); }

bool WatchManager::running() const {
  std::lock_guard lock(mutex_);
  return worker_.has_value();
}

bool WatchManager::poisoned() const {
  std::lock_guard lock(start_mutex_);
  return poisoned_;
}

std::optional<WatchWorker> WatchManager::take() {
  std::lock_guard lock(mutex_);
  std::optional<WatchWorker> out = std::move(worker_);
  worker_.reset();
  return out;
}

void stop_watcher(WatchManager& manager) {
  // Also when poisoned: a thread left running would outlive what it uses.
  std::lock_guard start_lock(manager.start_mutex_);
  PoisonOnUnwind poison(manager.poisoned_);
  auto worker = manager.take();
  if (!worker) return;
  halt(*worker);
  worker->watcher.reset();
}

std::vector<std::string> configured_import_dirs(const models::AppConfig& config) {
  std::vector<std::string> dirs;
  if (config.hand_history_dir && !config.hand_history_dir->empty()) dirs.push_back(*config.hand_history_dir);
  if (config.tournament_summary_dir && !config.tournament_summary_dir->empty()) {
    dirs.push_back(*config.tournament_summary_dir);
  }
  return dirs;
}

std::optional<ImportFileKind> classify_watched_path(const models::AppConfig& config, const fs::path& path) {
  const auto file = components(path);
  const std::size_t hh = depth_inside(file, config.hand_history_dir);
  const std::size_t ts = depth_inside(file, config.tournament_summary_dir);
  if (hh == 0 && ts == 0) return std::nullopt;
  return ts > hh ? ImportFileKind::TournamentSummary : ImportFileKind::HandHistory;
}

std::vector<fs::path> collect_changed_files(const std::vector<fs::path>& paths) {
  std::vector<fs::path> files;
  for (const fs::path& p : paths) {
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);  // links followed
    if (ec) continue;
    if (fs::is_regular_file(st)) {
      if (ingest::has_txt_extension(p)) files.push_back(p);
    } else if (fs::is_directory(st)) {
      ingest::for_each_txt_file(p, [&](const fs::path& f) { files.push_back(f); });
    }
  }
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.compare(b) < 0; });
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

void forward_watch_event(WatchInbox& inbox, Result<platform::FsEvent> result) { inbox.push(std::move(result)); }

void watch_loop(WatchContext context) noexcept {
  std::vector<ChangedFile> pending = std::move(context.carried);
  try {
    run_cycles(context, pending);
  } catch (const std::exception& e) {
    report_contained_failure();
    try {
      (void)db::add_import_event(context.db, "watcher", "<watcher>", "error", fmt::format("watcher stopped: {}", e.what()));
    } catch (...) {
    }
  } catch (...) {
    report_contained_failure();
    try {
      (void)db::add_import_event(context.db, "watcher", "<watcher>", "error", "watcher stopped by an unknown failure");
    } catch (...) {
    }
  }
  try {
    context.inbox->hand_back(std::move(pending));
  } catch (...) {
  }
}

Result<void> start_watcher(WatchManager& manager, const db::Database& db, const models::AppConfig& config,
                           std::shared_ptr<ingest::EventSink> app, WatchTiming timing) {
  return start_watcher(manager, db, config, std::move(app), timing, platform::create_fs_watcher);
}

Result<void> start_watcher(WatchManager& manager, const db::Database& db, const models::AppConfig& config,
                           std::shared_ptr<ingest::EventSink> app, WatchTiming timing,
                           const NotifierFactory& make_notifier) {
  // One start at a time: the previous worker's thread is gone before anything new exists.
  std::lock_guard start_lock(manager.start_mutex_);
  if (manager.poisoned_) return fail("watch manager mutex poisoned");
  PoisonOnUnwind poison(manager.poisoned_);

  std::optional<WatchWorker> old = manager.take();
  if (old) halt(*old);
  // Without a new worker, what the old one was told of is imported here.
  auto without_worker = [&] { import_now(db, config, release(std::move(old), db), *app, timing.read); };

  std::vector<std::string> dirs;
  if (config.watcher_enabled) dirs = configured_import_dirs(config);
  if (dirs.empty()) {
    without_worker();
    return {};
  }

  auto inbox = std::make_shared<WatchInbox>();
  // The handler closes the inbox's events when the notifier drops it.
  auto closer = std::shared_ptr<WatchInbox>(inbox.get(), [keep = inbox](WatchInbox* i) { i->close_events(); });
  auto notifier = make_notifier([closer](Result<platform::FsEvent> r) { forward_watch_event(*closer, std::move(r)); });
  closer.reset();
  if (!notifier) {
    without_worker();
    return std::unexpected(std::move(notifier.error()));
  }
  WatchedFolders folders;
  std::vector<std::string> missing;
  for (const std::string& dir : dirs) {
    if (!path_exists(dir)) {
      missing.push_back(dir);
      continue;
    }
    if (auto watched = (*notifier)->watch_recursive(dir); !watched) {
      notifier->reset();
      without_worker();
      return std::unexpected(std::move(watched.error()));
    }
    (void)db::add_import_event(db, "watcher", dir, "ok", "watching directory");
    folders.add_watched(dir);
  }
  // Recorded once every folder that exists is watched, so a failed start records none.
  for (const std::string& dir : missing) folders.add_missing(db, dir);
  // The old watches end only now that the new ones see every change, so a
  // file written during the restart is not missed.
  std::vector<ChangedFile> carried = release(std::move(old), db);

  WatchContext context{std::move(app), db, config, inbox, timing, std::move(carried), notifier->get(),
                       std::move(folders)};
  WatchWorker worker{std::move(*notifier), inbox, std::nullopt, config};
  worker.thread.emplace(watch_loop, std::move(context));

  std::optional<WatchWorker> stale;
  {
    std::lock_guard lock(manager.mutex_);
    stale = std::move(manager.worker_);
    manager.worker_ = std::move(worker);
  }
  // Starts are serialised, so nothing should be here; if something is, it must not linger.
  if (stale) {
    halt(*stale);
    stale->watcher.reset();
  }
  return {};
}

}  // namespace chiplore::watcher
