#include "watcher/watched_folder.hpp"

#include <fcntl.h>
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

// Which folder the path names now, by device and inode.
std::optional<std::pair<dev_t, ino_t>> identity(const std::string& dir) {
  struct stat st {};
  if (dir.find('\0') != std::string::npos || ::stat(dir.c_str(), &st) != 0) return std::nullopt;
  return std::pair{st.st_dev, st.st_ino};
}

// The files below the folder whose ledger row is not complete. Read before
// the disk is, and let go: the disk is read without holding the database,
// which on a slow share would hold up every command.
std::vector<fs::path> cut_short_below(const db::Database& db, const std::string& folder) {
  std::vector<fs::path> out;
  if (auto unfinished = db::unfinished_ledger_paths(db)) {
    for (fs::path& file : *unfinished) {
      std::error_code ec;
      if (depth_inside(file, folder) > 0 && fs::exists(file, ec)) out.push_back(std::move(file));
    }
  }
  return out;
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

WatchedFolder::Place WatchedFolder::place_of(const std::string& dir) {
  if (dir.find('\0') != std::string::npos) return kInParent;
  // A mount's root is on another mount than the folder above it; a bind
  // mount of a folder of the same file system is told apart only so.
  struct statx here {}, above {};
  const std::string up = (fs::path(dir) / "..").string();
  if (::statx(AT_FDCWD, dir.c_str(), 0, STATX_MNT_ID, &here) != 0 ||
      ::statx(AT_FDCWD, up.c_str(), 0, STATX_MNT_ID, &above) != 0) {
    return kInParent;
  }
  if ((here.stx_mask & above.stx_mask & STATX_MNT_ID) != 0) {
    return here.stx_mnt_id != above.stx_mnt_id ? kMountRoot : kInParent;
  }
  const bool other_device = here.stx_dev_major != above.stx_dev_major || here.stx_dev_minor != above.stx_dev_minor;
  return other_device ? kMountRoot : kInParent;
}

void WatchedFolder::take_up(WatchedFolder earlier) {
  held_ = std::move(earlier.held_);
  place_ = earlier.place_;
}

void WatchedFolder::read_held(std::vector<fs::path>& files) {
  place_ = place_of(dir_);
  const auto before = identity(dir_);
  FolderList there = FolderList::read(dir_);
  // Gone or replaced meanwhile: what was read may be another folder's, so
  // whatever it holds once it is back counts as new.
  if (!before || identity(dir_) != before) there = FolderList();
  // A place the folder was never seen in (a share mounted over it, or the
  // mount point a drive left): what is there is where it starts from.
  if (held_[place_]) {
    for (fs::path& file : held_[place_]->not_held(there, dir_)) files.push_back(std::move(file));
  }
  held_[place_] = std::move(there);
}

void WatchedFolder::mark_watched(std::vector<fs::path>& files) {
  watched_ = true;
  read_held(files);
}

void WatchedFolder::mark_missing() {
  watched_ = false;
  // Where the path named nothing that was seen, all it shows later is new.
  for (auto& list : held_) {
    if (!list) list = FolderList();
  }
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
  std::vector<fs::path> back = cut_short_below(db, dir_);
  // Watched first, read after: a file written meanwhile is seen by one or both.
  read_held(back);
  std::sort(back.begin(), back.end(), [](const fs::path& a, const fs::path& b) { return a.compare(b) < 0; });
  back.erase(std::unique(back.begin(), back.end()), back.end());
  for (fs::path& file : back) files.push_back(std::move(file));
}

void WatchedFolder::note(const std::vector<fs::path>& files) {
  if (watched_ && held_[place_]) held_[place_]->note(dir_, files);
}

void WatchedFolder::forget(const fs::path& path) {
  if (watched_ && held_[place_]) held_[place_]->forget(dir_, path);
}

void FolderMemory::keep(WatchedFolder folder, ingest::ImportFileKind kind) {
  std::lock_guard lock(mutex_);
  std::erase_if(kept_, [&](const auto& k) { return k.first == kind && k.second.dir() == folder.dir(); });
  kept_.emplace_back(kind, std::move(folder));
}

std::optional<WatchedFolder> FolderMemory::take(const std::string& dir, ingest::ImportFileKind kind) {
  std::lock_guard lock(mutex_);
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->first == kind && it->second.dir() == dir) {
      std::optional<WatchedFolder> out(std::move(it->second));
      kept_.erase(it);
      return out;
    }
  }
  return std::nullopt;
}

void FolderMemory::clear() {
  std::lock_guard lock(mutex_);
  kept_.clear();
}


}  // namespace chiplore::watcher
