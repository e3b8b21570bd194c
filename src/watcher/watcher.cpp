#include "watcher/watcher.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <thread>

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

void stop_worker(std::optional<WatchWorker> worker) {
  if (!worker) return;
  worker->stop->request_stop();
  if (worker->thread && worker->thread->joinable()) worker->thread->join();
  worker->watcher.reset();  // ends its watches and joins the notifier's thread
}

bool exists_now(const std::string& dir) {
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0;
}

}  // namespace

WatchManager::~WatchManager() { stop_watcher(*this); }

bool WatchManager::running() const {
  std::lock_guard lock(mutex_);
  return worker_.has_value();
}

std::optional<WatchWorker> WatchManager::take() {
  std::lock_guard lock(mutex_);
  std::optional<WatchWorker> out = std::move(worker_);
  worker_.reset();
  return out;
}

void stop_watcher(WatchManager& manager) {
  std::lock_guard start_lock(manager.start_mutex_);
  stop_worker(manager.take());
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

void watch_loop(WatchContext context) {
  while (true) {
    if (context.inbox->take_stop()) return;
    Result<platform::FsEvent> item{platform::FsEvent{}};
    const auto next = context.inbox->wait_next(context.timing.wait, item);
    if (next == WatchInbox::Next::Closed) return;
    if (next == WatchInbox::Next::TimedOut) continue;
    if (!item) {
      (void)db::add_import_event(context.db, "watcher", "<watcher>", "error", item.error().message());
      continue;
    }
    if (item->kind != platform::FsEventKind::Create && item->kind != platform::FsEventKind::Modify) continue;
    std::this_thread::sleep_for(context.timing.settle);

    models::ImportSummary batch;
    for (const fs::path& file : collect_changed_files(item->paths)) {
      const auto kind = classify_watched_path(context.config, file);
      if (!kind) continue;
      models::merge_import_summary(batch, ingest::ingest_file(context.db, context.config, file, *kind,
                                                              context.timing.read));
    }
    if (batch.hands_imported > 0 || batch.summaries_imported > 0 || !batch.errors.empty()) {
      (void)context.app->emit(ingest::kDataUpdatedEvent, json::to_text(batch));
    }
  }
}

Result<void> start_watcher(WatchManager& manager, const db::Database& db, const models::AppConfig& config,
                           std::shared_ptr<ingest::EventSink> app, WatchTiming timing) {
  // One start at a time: the previous worker is gone before anything new exists.
  std::lock_guard start_lock(manager.start_mutex_);
  stop_worker(manager.take());
  if (!config.watcher_enabled) return {};

  std::vector<std::string> dirs = configured_import_dirs(config);
  std::erase_if(dirs, [](const std::string& d) { return !exists_now(d); });
  if (dirs.empty()) return {};

  auto inbox = std::make_shared<WatchInbox>();
  // The handler closes the inbox's events when the notifier drops it.
  auto closer = std::shared_ptr<WatchInbox>(inbox.get(), [keep = inbox](WatchInbox* i) { i->close_events(); });
  auto notifier = platform::create_fs_watcher(
      [closer](Result<platform::FsEvent> r) { forward_watch_event(*closer, std::move(r)); });
  closer.reset();
  if (!notifier) return std::unexpected(std::move(notifier.error()));
  for (const std::string& dir : dirs) {
    if (auto watched = (*notifier)->watch_recursive(dir); !watched) return std::unexpected(std::move(watched.error()));
    (void)db::add_import_event(db, "watcher", dir, "ok", "watching directory");
  }

  WatchContext context{std::move(app), db, config, inbox, timing};
  WatchWorker worker{std::move(*notifier), inbox, std::nullopt};
  worker.thread.emplace(watch_loop, std::move(context));

  std::optional<WatchWorker> stale;
  {
    std::lock_guard lock(manager.mutex_);
    stale = std::move(manager.worker_);
    manager.worker_ = std::move(worker);
  }
  // Starts are serialised, so nothing should be here; if something is, it must not linger.
  stop_worker(std::move(stale));
  return {};
}

}  // namespace chiplore::watcher
