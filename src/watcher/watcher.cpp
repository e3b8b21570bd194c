#include "watcher/watcher.hpp"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "chiplore/failure_report.hpp"
#include "db/import_log.hpp"
#include "ingest/ingest_file.hpp"
#include "ingest/walk.hpp"
#include "watcher/queued_marks.hpp"

namespace chiplore::watcher {
namespace {

namespace fs = std::filesystem;
using ingest::ImportFileKind;

// Runs `f` when an exception leaves the scope it guards: the manager is
// then poisoned, as a poisoned mutex would be (what it holds may be
// half-changed), and no thread is left joinable.
template <class F>
class OnUnwind {
 public:
  explicit OnUnwind(F f) : f_(std::move(f)), at_entry_(std::uncaught_exceptions()) {}
  OnUnwind(const OnUnwind&) = delete;
  OnUnwind& operator=(const OnUnwind&) = delete;
  ~OnUnwind() {
    if (std::uncaught_exceptions() <= at_entry_) return;
    try {
      f_();
    } catch (...) {
    }
  }

 private:
  F f_;
  int at_entry_;
};

// A configured folder with the kind of the files it gives.
struct ConfiguredFolder {
  std::string dir;
  ImportFileKind kind;
};

std::vector<ConfiguredFolder> configured_folders(const models::AppConfig& config) {
  std::vector<ConfiguredFolder> out;
  if (config.hand_history_dir && !config.hand_history_dir->empty()) {
    out.push_back({*config.hand_history_dir, ImportFileKind::HandHistory});
  }
  if (config.tournament_summary_dir && !config.tournament_summary_dir->empty()) {
    out.push_back({*config.tournament_summary_dir, ImportFileKind::TournamentSummary});
  }
  return out;
}

// Adds the paths of a create or modify change; records a notifier error; notes
// a lost folder in `folder` (none: the worker is going, its successor looks
// at the folders itself).
void take_change(const db::Database& db, Result<platform::FsEvent> item, std::vector<fs::path>& paths,
                 WatchedFolder* folder) {
  if (!item) {
    (void)db::add_import_event(db, "watcher", "<watcher>", "error", item.error().message());
    return;
  }
  if (item->kind == platform::FsEventKind::Lost) {
    if (folder) {
      for (const fs::path& p : item->paths) folder->lost(db, p);
    }
    return;
  }
  if (item->kind == platform::FsEventKind::Remove) {
    if (folder) {
      for (const fs::path& p : item->paths) folder->forget(p);
    }
    return;
  }
  if (item->kind != platform::FsEventKind::Create && item->kind != platform::FsEventKind::Modify) return;
  for (fs::path& p : item->paths) paths.push_back(std::move(p));
}

// The files of the changed paths that lie in a configured folder, with their
// kinds; with `only`, those of that kind alone (the other folder's thread
// imports the rest, when one folder lies in the other).
std::vector<ChangedFile> classify_files(const models::AppConfig& config, const std::vector<fs::path>& paths,
                                        std::optional<ImportFileKind> only = std::nullopt) {
  std::vector<ChangedFile> out;
  for (fs::path& file : collect_changed_files(paths)) {
    const auto kind = classify_watched_path(config, file);
    if (kind && (!only || *kind == *only)) out.push_back({std::move(file), *kind});
  }
  return out;
}

// One list in path order with each file once; the first entry of a file
// keeps its kind, and a file also changed is no longer taken for its ledger
// row alone.
void merge_files(std::vector<ChangedFile>& into, std::vector<ChangedFile> more) {
  for (auto& f : more) into.push_back(std::move(f));
  auto by_path = [](const ChangedFile& a, const ChangedFile& b) { return a.path.compare(b.path) < 0; };
  std::stable_sort(into.begin(), into.end(), by_path);
  std::vector<ChangedFile> out;
  for (ChangedFile& f : into) {
    if (!out.empty() && out.back().path == f.path) {
      out.back().cut_short = out.back().cut_short && f.cut_short;
      continue;
    }
    out.push_back(std::move(f));
  }
  into = std::move(out);
}

void tell_page(ingest::EventSink& app, const models::ImportSummary& batch) {
  if (batch.hands_imported > 0 || batch.summaries_imported > 0 || !batch.errors.empty()) {
    (void)app.emit(ingest::kDataUpdatedEvent, json::to_text(batch));
  }
}

// Waits, up to `deadline`, for a folder's thread that was asked to stop;
// one that is still at work then (stuck on a share that stopped answering, or
// deep in a long file) is left behind: it imports what it still holds
// itself, and what reaches its mailbox until end_watches, and ends on its
// own.
void await_end(FolderWorker& folder, std::chrono::steady_clock::time_point deadline) {
  if (!folder.thread) return;
  if (!folder.inbox->wait_finished(deadline)) {
    if (auto held = folder.inbox->leave_behind()) {
      folder.handed_back = std::move(*held);
      folder.left_behind = true;
      folder.thread->detach();
      folder.thread.reset();
      return;
    }
    // It has just handed back what it held: it ends at once.
  }
  folder.thread->join();
  folder.thread.reset();
}

void ask_to_stop(WatchWorker& worker) {
  for (FolderWorker& f : worker.folders) f.inbox->request_stop();
}

// Every folder's thread gets until `deadline`, not a patience each.
void halt(WatchWorker& worker, std::chrono::steady_clock::time_point deadline) {
  ask_to_stop(worker);  // all at once, then wait
  for (FolderWorker& f : worker.folders) await_end(f, deadline);
}

// Ends a halted folder's watches: what the system still held is delivered,
// and nothing more reaches its mailbox (also while a thread left behind
// keeps its notifier). What came and its thread did not note is marked.
void end_watches(FolderWorker& f, const WatchWorker& worker) {
  f.notifier.reset();
  f.inbox->close_events();
  mark_unnoted(worker.db, worker.config, f.kind, *f.inbox);
}

// Ends a halted worker's watches and gives every file it was told of but did
// not import: those it handed back and those still queued.
std::vector<ChangedFile> release(std::optional<WatchWorker> worker) {
  if (!worker) return {};
  std::vector<ChangedFile> files;
  std::vector<fs::path> paths;
  for (FolderWorker& f : worker->folders) {
    end_watches(f, *worker);
    merge_files(files, std::move(f.handed_back));
    if (f.left_behind) continue;  // its mailbox is still its thread's
    for (auto& item : f.inbox->drain()) take_change(worker->db, std::move(item), paths, nullptr);
    merge_files(files, f.inbox->take_handed_back());
  }
  merge_files(files, classify_files(worker->config, paths));
  return files;
}

// A file taken for its ledger row whose import has since been finished (by
// the import that was under way), or whose row went with the data, is not
// the watcher's to import again.
bool still_cut_short(const db::Database& db, const ChangedFile& file) {
  return !file.cut_short || db::ledger_unfinished(db, file.path);
}

models::ImportSummary import_files(const db::Database& db, const models::AppConfig& config,
                                   const std::vector<ChangedFile>& files, const ingest::ReadRetry& read) {
  models::ImportSummary batch;
  for (const ChangedFile& f : files) {
    if (still_cut_short(db, f)) models::merge_import_summary(batch, ingest::ingest_file(db, config, f.path, f.kind, read));
  }
  return batch;
}

void import_now(const db::Database& db, const models::AppConfig& config, const std::vector<ChangedFile>& files,
                ingest::EventSink& app, const ingest::ReadRetry& read) {
  tell_page(app, import_files(db, config, files, read));
}

// Stops the folders' threads of a worker that goes.
void halt_and_end(WatchWorker& worker, std::chrono::steady_clock::time_point deadline) {
  halt(worker, deadline);
  for (FolderWorker& f : worker.folders) end_watches(f, worker);
}

// The files of this folder whose import was cut short or never began and
// that are still there; the rows of those gone are removed.
std::vector<ChangedFile> cut_short(const WatchContext& c) {
  std::vector<ChangedFile> out;
  auto unfinished = db::unfinished_ledger_paths(c.db);
  if (!unfinished) return out;
  std::vector<fs::path> gone;
  for (fs::path& file : *unfinished) {
    if (depth_inside(file, c.folder) == 0 || classify_watched_path(c.config, file) != c.kind) continue;
    if (file_gone(file)) gone.push_back(std::move(file));
    else out.push_back({std::move(file), c.kind, true});
  }
  (void)db::forget_unfinished(c.db, gone);
  return out;
}


FolderSetUp set_up(const WatchContext& c) {
  if (!c.notifier) return {};
  if (!path_exists(c.folder)) return {FolderSetUp::State::Missing, {}};
  if (auto watched = c.notifier->watch_recursive(c.folder); !watched) {
    return {FolderSetUp::State::Failed, std::move(watched.error())};
  }
  return {};
}

// The folder holds these files as they are now: a return compares with that.
void note_held(WatchedFolder& folder, const std::vector<ChangedFile>& files) {
  std::vector<fs::path> paths;
  paths.reserve(files.size());
  for (const ChangedFile& f : files) paths.push_back(f.path);
  folder.note(paths);
}

// The outcome of a set-up the start did not wait for: recorded here.
void record_late_set_up(const WatchContext& c, const FolderSetUp& result, WatchedFolder& folder,
                        std::vector<fs::path>& back) {
  switch (result.state) {
    case FolderSetUp::State::Watched:
      (void)db::add_import_event(c.db, "watcher", c.folder, "ok", "watching directory");
      folder.mark_watched(back);
      return;
    case FolderSetUp::State::Missing:
      folder.mark_missing();
      folder.record_missing(c.db);
      return;
    case FolderSetUp::State::Failed:
      folder.mark_missing();
      (void)db::add_import_event(c.db, "watcher", c.folder, "error", result.failure.message());
      return;
  }
}

// The cycles of watch_loop. `pending` holds the files of the batch not yet
// imported; whatever is left in it when this returns or throws is handed back.
void run_cycles(WatchContext& c, WatchedFolder& folder, QueuedMarks& marks, std::vector<ChangedFile>& pending) {
  WatchInbox& inbox = *c.inbox;
  while (true) {
    if (inbox.take_stop()) return;
    std::vector<fs::path> paths;
    if (pending.empty()) {
      Result<platform::FsEvent> item{platform::FsEvent{}};
      const auto next = inbox.wait_next(c.timing.wait, item);
      if (next == WatchInbox::Next::Closed) return;
      if (next == WatchInbox::Next::Item) take_change(c.db, std::move(item), paths, &folder);
      marks.note(paths);
      if (c.notifier) folder.look_again(c.db, *c.notifier, c.timing.recheck, paths);
      if (paths.empty()) continue;
    }
    // One pause per batch: a burst of files costs one wait, not one per
    // change. A stop ends it: the files are handed back, not imported.
    (void)inbox.wait_stop(std::chrono::steady_clock::now() + c.timing.settle);
    for (auto& item : inbox.drain()) take_change(c.db, std::move(item), paths, &folder);
    merge_files(pending, classify_files(c.config, paths, c.kind));
    note_held(folder, pending);
    marks.note(pending);  // found in changed folders, or brought back
    marks.forget_gone(pending);

    models::ImportSummary batch;
    std::size_t done = 0;
    // A file that throws is not tried again by the next worker.
    auto drop_done = [&] { pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(done)); };
    try {
      for (; done < pending.size() && !inbox.stop_requested(); ++done) {
        const ChangedFile& file = pending[done];
        if (!still_cut_short(c.db, file)) continue;
        marks.importing(file.path);
        models::merge_import_summary(batch, ingest::ingest_file(c.db, c.config, file.path, file.kind, c.timing.read));
        marks.imported(file.path);
      }
    } catch (...) {
      ++done;
      drop_done();
      throw;
    }
    drop_done();
    tell_page(*c.app, batch);
  }
}

void record_stop(const db::Database& db, const std::string& why) {
  try {
    (void)db::add_import_event(db, "watcher", "<watcher>", "error", why);
  } catch (...) {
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

void stop_watcher(WatchManager& manager, std::chrono::milliseconds patience) {
  // Also when poisoned: a thread left running would outlive what it uses.
  std::lock_guard start_lock(manager.start_mutex_);
  OnUnwind poison([&] { manager.poisoned_ = true; });
  auto worker = manager.take();
  if (!worker) return;
  halt_and_end(*worker, std::chrono::steady_clock::now() + patience);
  manager.memory_->clear();  // a start after the end starts afresh
}

std::vector<std::string> configured_import_dirs(const models::AppConfig& config) {
  std::vector<std::string> dirs;
  for (auto& f : configured_folders(config)) dirs.push_back(std::move(f.dir));
  return dirs;
}

std::optional<ImportFileKind> classify_watched_path(const models::AppConfig& config, const fs::path& path) {
  const std::size_t hh = depth_inside(path, config.hand_history_dir.value_or(""));
  const std::size_t ts = depth_inside(path, config.tournament_summary_dir.value_or(""));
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
  WatchInbox& inbox = *context.inbox;
  std::vector<ChangedFile> pending;
  WatchedFolder folder(context.folder);
  QueuedMarks marks(context.db, context.config, context.kind);
  // Beside this thread, so a change is marked also while a long file is stored.
  struct Marker {
    WatchInbox& inbox;
    std::thread thread;
    void end() {
      if (!thread.joinable()) return;
      inbox.end_noting();
      thread.join();
    }
    ~Marker() { end(); }
  } marker{inbox, std::thread(note_arrivals, std::ref(inbox), std::ref(marks))};
  try {
    const FolderSetUp result = set_up(context);
    const bool in_time = inbox.report_set_up(result);
    std::optional<WatchedFolder> earlier;
    // What the folder holds is read only after the go: the start never
    // waits on that read, which a share that stops answering can hold up.
    if (inbox.wait_begin(pending, earlier)) {
      if (earlier) folder.take_up(std::move(*earlier));
      std::vector<fs::path> back;  // not as an earlier watcher saw the folder hold them
      if (!in_time) {
        // A worker stopped meanwhile records nothing more.
        if (!inbox.stop_requested()) record_late_set_up(context, result, folder, back);
      } else if (result.state == FolderSetUp::State::Watched) {
        folder.mark_watched(back);
      } else {
        folder.mark_missing();
      }
      // What a crash, a kill or a power cut cut short is whole again first.
      if (folder.watched()) merge_files(pending, cut_short(context));
      merge_files(pending, classify_files(context.config, back, context.kind));
      run_cycles(context, folder, marks, pending);
    }
  } catch (const std::exception& e) {
    report_contained_failure();
    record_stop(context.db, fmt::format("watcher stopped: {}", e.what()));
  } catch (...) {
    report_contained_failure();
    record_stop(context.db, "watcher stopped by an unknown failure");
  }
  try {
    // Ended before the hand-back, so a stopper never waits on it; what
    // comes later the stopper marks as the watches end.
    marker.end();
    if (inbox.hand_back(pending)) {
      if (context.memory) context.memory->keep(std::move(folder), context.kind);
    } else {
      // Left behind by a stopper that did not wait: nobody takes over what
      // it holds, nor what reaches it until its watches end.
      context.notifier.reset();  // its watches end once the stopper's go too
      inbox.wait_closed();
      std::vector<fs::path> paths;
      for (auto& item : inbox.drain()) take_change(context.db, std::move(item), paths, nullptr);
      merge_files(pending, classify_files(context.config, paths, context.kind));
      marks.forget_gone(pending);
      import_now(context.db, context.config, pending, *context.app, context.timing.read);
    }
  } catch (...) {
  }
  inbox.mark_finished();
}

Result<void> start_watcher(WatchManager& manager, const db::Database& db, const models::AppConfig& config,
                           std::shared_ptr<ingest::EventSink> app, WatchTiming timing) {
  return start_watcher(manager, db, config, std::move(app), timing, platform::create_fs_watcher);
}

Result<void> start_watcher(WatchManager& manager, const db::Database& db, const models::AppConfig& config,
                           std::shared_ptr<ingest::EventSink> app, WatchTiming timing,
                           const NotifierFactory& make_notifier) {
  // One start at a time: the previous worker's threads have ended, or been
  // left behind, before a new one imports anything.
  std::lock_guard start_lock(manager.start_mutex_);
  if (manager.poisoned_) return fail("watch manager mutex poisoned");
  OnUnwind poison([&] { manager.poisoned_ = true; });

  // The old threads' end and the new ones' set-up share one patience: a
  // share that does not answer costs a restart one wait, not one for each.
  const auto deadline = std::chrono::steady_clock::now() + timing.patience;
  std::optional<WatchWorker> old = manager.take();
  if (old) ask_to_stop(*old);
  bool old_ended = !old;
  auto end_old = [&] {
    if (!old_ended) halt(*old, deadline);
    old_ended = true;
  };
  OnUnwind end_old_on_unwind(end_old);
  // Without a new worker, what the old one was told of is imported here.
  // What no thread of this start takes up is forgotten.
  auto without_worker = [&] {
    end_old();
    manager.memory_->clear();
    import_now(db, config, release(std::move(old)), *app, timing.read);
  };

  std::vector<ConfiguredFolder> folders;
  if (config.watcher_enabled) folders = configured_folders(config);
  if (folders.empty()) {
    without_worker();
    return {};
  }

  // Each folder's thread sets up its watch while the old threads end: a
  // folder on a share that does not answer holds up its own thread, not
  // this call.
  WatchWorker worker{{}, config, db};
  OnUnwind end_new_on_unwind([&] { halt(worker, std::chrono::steady_clock::now() + timing.patience); });
  for (const ConfiguredFolder& folder : folders) {
    auto inbox = std::make_shared<WatchInbox>();
    // The handler closes the inbox's events when the notifier drops it.
    auto closer = std::shared_ptr<WatchInbox>(inbox.get(), [keep = inbox](WatchInbox* i) { i->close_events(); });
    auto notifier = make_notifier([closer](Result<platform::FsEvent> r) { forward_watch_event(*closer, std::move(r)); });
    closer.reset();
    if (!notifier) {
      halt_and_end(worker, std::chrono::steady_clock::now() + timing.patience);
      without_worker();
      return std::unexpected(std::move(notifier.error()));
    }
    std::shared_ptr<platform::FsWatcher> shared = std::move(*notifier);
    WatchContext context{app, db, config, inbox, timing, folder.dir, folder.kind, shared, manager.memory_};
    FolderWorker part{shared, inbox, std::nullopt, folder.kind, false, {}};
    part.thread.emplace(watch_loop, std::move(context));
    worker.folders.push_back(std::move(part));
  }
  // An old thread leaves what it saw its folder hold as it ends.
  end_old();
  std::vector<std::optional<WatchedFolder>> earlier;
  for (const ConfiguredFolder& folder : folders) earlier.push_back(manager.memory_->take(folder.dir, folder.kind));
  manager.memory_->clear();

  std::vector<std::string> missing;
  std::vector<std::string> not_answering;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const std::string& dir = folders[i].dir;
    auto result = worker.folders[i].inbox->wait_set_up(deadline);
    if (!result) {
      not_answering.push_back(dir);
      continue;
    }
    switch (result->state) {
      case FolderSetUp::State::Watched:
        (void)db::add_import_event(db, "watcher", dir, "ok", "watching directory");
        break;
      case FolderSetUp::State::Missing:
        // The same folder configured twice is recorded once.
        if (std::find(missing.begin(), missing.end(), dir) == missing.end()) missing.push_back(dir);
        break;
      case FolderSetUp::State::Failed:
        halt_and_end(worker, std::chrono::steady_clock::now() + timing.patience);
        without_worker();
        return std::unexpected(std::move(result->failure));
    }
  }
  // Recorded once every folder that exists is watched, so a failed start records none.
  for (const std::string& dir : missing) WatchedFolder(dir).record_missing(db);
  for (const std::string& dir : not_answering) {
    (void)db::add_import_event(db, "watcher", dir, "error",
                               "directory not answering yet; watching it once its file system answers");
  }

  // The old watches end only now that the new ones see every change, so a
  // file written during the restart is not missed. Each file goes to the
  // thread of its kind (the first when none has it).
  std::vector<std::vector<ChangedFile>> carried(worker.folders.size());
  for (ChangedFile& file : release(std::move(old))) {
    std::size_t to = 0;
    for (std::size_t i = 0; i < folders.size(); ++i) {
      if (folders[i].kind == file.kind) {
        to = i;
        break;
      }
    }
    carried[to].push_back(std::move(file));
  }
  for (std::size_t i = 0; i < worker.folders.size(); ++i) {
    worker.folders[i].inbox->begin(std::move(carried[i]), std::move(earlier[i]));
  }

  std::optional<WatchWorker> stale;
  {
    std::lock_guard lock(manager.mutex_);
    stale = std::move(manager.worker_);
    manager.worker_ = std::move(worker);
  }
  // Starts are serialised, so nothing should be here; if something is, it must not linger.
  if (stale) halt_and_end(*stale, std::chrono::steady_clock::now() + timing.patience);
  return {};
}

}  // namespace chiplore::watcher
