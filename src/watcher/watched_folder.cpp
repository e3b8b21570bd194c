#include "watcher/watched_folder.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "db/import_log.hpp"
#include "ingest/walk.hpp"

namespace chiplore::watcher {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool is_folder(const std::string& dir) {
  struct stat st {};
  return dir.find('\0') == std::string::npos && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What the path names now, for the event that tells the folder was lost.
std::string why_lost(const std::string& dir) {
  if (dir.find('\0') != std::string::npos) return "the path has a NUL character in it";
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return std::system_category().message(errno);
  if (!S_ISDIR(st.st_mode)) return "it is no longer a directory";
  return "another directory or file system is there now";
}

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

std::chrono::system_clock::time_point as_time(const struct timespec& t) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(t.tv_sec) +
                                                                      std::chrono::nanoseconds(t.tv_nsec)));
}

}  // namespace

bool path_exists(const std::string& dir) {
  struct stat st {};
  return dir.find('\0') == std::string::npos && ::stat(dir.c_str(), &st) == 0;
}

std::size_t depth_inside(const fs::path& file, const std::string& folder) {
  if (folder.empty()) return 0;
  const auto dir = components(folder);
  const auto parts = components(file);
  if (dir.empty() || dir.size() > parts.size()) return 0;
  for (std::size_t i = 0; i < dir.size(); ++i) {
    if (!same_component(dir[i], parts[i])) return 0;
  }
  return dir.size();
}

void WatchedFolder::mark_missing(Time since) {
  watched_ = false;
  lost_at_ = since;
  next_look_ = {};
}

void WatchedFolder::record_missing(const db::Database& db) const {
  (void)db::add_import_event(db, "watcher", dir_, "error",
                             fmt::format("directory not watched ({}); watching it once it is there", why_lost(dir_)));
}

void WatchedFolder::lost(const db::Database& db, const fs::path& path) {
  if (!watched_ || fs::path(dir_) != path) return;
  watched_ = false;
  failure_recorded_ = false;
  lost_at_ = std::chrono::system_clock::now();
  (void)db::add_import_event(
      db, "watcher", dir_, "error",
      fmt::format("directory no longer watched ({}); watching it again once it is back", why_lost(dir_)));
  next_look_ = {};
}

void WatchedFolder::look_again(const db::Database& db, platform::FsWatcher& notifier, std::chrono::milliseconds every,
                               std::vector<fs::path>& files) {
  if (watched_) return;
  const auto now = Clock::now();
  if (now < next_look_) return;
  next_look_ = now + every;
  if (!is_folder(dir_)) return;
  if (auto watched = notifier.watch_recursive(dir_); !watched) {
    if (!failure_recorded_) (void)db::add_import_event(db, "watcher", dir_, "error", watched.error().message());
    failure_recorded_ = true;
    return;
  }
  watched_ = true;
  (void)db::add_import_event(db, "watcher", dir_, "ok", "watching directory");
  // Watched first, walked after: a file written meanwhile is seen by one or both.
  for (fs::path& file : files_back_since(db, dir_, lost_at_)) files.push_back(std::move(file));
}

std::vector<fs::path> files_back_since(const db::Database& db, const fs::path& folder,
                                       std::chrono::system_clock::time_point since) {
  std::vector<fs::path> out;
  // Taken before the disk is read, and let go at once.
  if (auto unfinished = db::unfinished_ledger_paths(db)) {
    for (fs::path& file : *unfinished) {
      std::error_code ec;
      if (depth_inside(file, folder.string()) > 0 && fs::exists(file, ec)) out.push_back(std::move(file));
    }
  }
  const auto from = since - kReturnSlack;
  ingest::for_each_txt_file(folder, [&](const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return;
    if (as_time(st.st_mtim) >= from || as_time(st.st_ctim) >= from) out.push_back(file);
  });
  std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) { return a.compare(b) < 0; });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace chiplore::watcher
