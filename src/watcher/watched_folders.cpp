/*
 * Keeps a list of folders that are each either watched or waited for, and finds what changed in
 * one while nobody watched it. Folders enter the list at the start; a loss turns one back to
 * waiting, and the periodic look retries the waiting ones through the notifier. One that can be
 * watched again is walked, and its files are compared with the import ledger to pick those to
 * import. The list and the time of the next look are shared without a lock, so calls must not
 * overlap.
 */
#include "watcher/watched_folders.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include <fmt/format.h>

#include "db/import_log.hpp"
#include "ingest/walk.hpp"

namespace chiplore::watcher {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// stat follows links, so a link to a directory counts as a folder.
bool is_folder(const std::string& dir) {
  struct stat st {};
  return dir.find('\0') == std::string::npos && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What the path names now, for the event that tells the folder was lost.
std::string why_lost(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return std::system_category().message(errno);
  if (!S_ISDIR(st.st_mode)) return "it is no longer a directory";
  return "another directory or file system is there now";
}

void record_watching(const db::Database& db, const std::string& dir) {
  (void)db::add_import_event(db, "watcher", dir, "ok", "watching directory");
}

// As the ledger stores it: milliseconds since the epoch, 0 before it.
std::int64_t modified_ms(const struct stat& st) {
  // Nanoseconds are cut to whole milliseconds: 12 s and 345,678,901 ns give 12345.
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
}

}  // namespace

bool path_exists(const std::string& dir) {
  struct stat st {};
  return dir.find('\0') == std::string::npos && ::stat(dir.c_str(), &st) == 0;
}

WatchedFolders::Folder* WatchedFolders::find(const std::string& dir) {
  const auto it = std::find_if(folders_.begin(), folders_.end(), [&](const Folder& f) { return f.dir == dir; });
  return it == folders_.end() ? nullptr : &*it;
}

void WatchedFolders::add_watched(const std::string& dir) {
  if (Folder* f = find(dir)) {
    f->watched = true;
    return;
  }
  folders_.push_back({dir, true, false});
}

void WatchedFolders::add_missing(const db::Database& db, const std::string& dir) {
  if (find(dir)) return;  // the same folder configured twice is recorded once
  // The NUL is tested here because why_lost would describe only the part of the path before it.
  const std::string why =
      dir.find('\0') == std::string::npos ? why_lost(dir) : std::string("the path has a NUL character in it");
  (void)db::add_import_event(db, "watcher", dir, "error",
                             fmt::format("directory not watched ({}); watching it once it is there", why));
  folders_.push_back({dir, false, false});
}

void WatchedFolders::lost(const db::Database& db, const fs::path& path) {
  for (Folder& f : folders_) {
    // Paths are compared by component, so a doubled separator in the configured text still
    // matches, but a trailing one does not.
    if (!f.watched || fs::path(f.dir) != path) continue;
    f.watched = false;
    f.failure_recorded = false;
    (void)db::add_import_event(
        db, "watcher", f.dir, "error",
        fmt::format("directory no longer watched ({}); watching it again once it is back", why_lost(f.dir)));
    // The clock's epoch is in the past, so the next look_again does not wait out the interval.
    next_look_ = {};
  }
}

void WatchedFolders::look_again(const db::Database& db, platform::FsWatcher& notifier,
                                std::chrono::milliseconds every, std::vector<fs::path>& files) {
  // Also true of an empty list, so nothing is polled then.
  if (all_watched()) return;
  const auto now = Clock::now();
  if (now < next_look_) return;
  next_look_ = now + every;
  for (Folder& f : folders_) {
    // A folder still missing is passed over silently, as its loss is already on record.
    if (f.watched || !is_folder(f.dir)) continue;
    if (auto watched = notifier.watch_recursive(f.dir); !watched) {
      // Watching is retried at each look, but the event is written only for the first failure
      // since the loss.
      if (!f.failure_recorded) (void)db::add_import_event(db, "watcher", f.dir, "error", watched.error().message());
      f.failure_recorded = true;
      continue;
    }
    f.watched = true;
    record_watching(db, f.dir);
    // Watched first, walked after: a file written meanwhile is seen by one or both.
    for (fs::path& file : files_new_to_ledger(db, f.dir)) files.push_back(std::move(file));
  }
}

bool WatchedFolders::all_watched() const {
  return std::all_of(folders_.begin(), folders_.end(), [](const Folder& f) { return f.watched; });
}

std::vector<fs::path> files_new_to_ledger(const db::Database& db, const fs::path& folder) {
  std::vector<fs::path> found;
  ingest::for_each_txt_file(folder, [&](const fs::path& f) { found.push_back(f); });
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) { return a.compare(b) < 0; });
  auto guard = db::lock_connection(db);
  if (!guard) return found;  // without the ledger every file is taken; storing skips what it holds
  std::vector<fs::path> out;
  for (fs::path& file : found) {
    struct stat st {};
    // The file went away or became unreadable since the walk.
    if (::stat(file.c_str(), &st) != 0) continue;
    auto stmt = guard->cached("SELECT last_size = ?2 AND modified_ms = ?3 FROM file_imports WHERE path = ?1");
    // Stays false when there is no row, a stored value is NULL or the query fails, so in doubt the
    // file is handed over, not skipped.
    bool same = false;
    if (stmt && (*stmt)->bind_all(db::path_text(file), static_cast<std::int64_t>(st.st_size), modified_ms(st))) {
      auto row = (*stmt)->step();
      if (row && *row) same = (*stmt)->column<std::int64_t>(0).value_or(0) == 1;
    }
    if (!same) out.push_back(std::move(file));
  }
  return out;
}

}  // namespace chiplore::watcher
