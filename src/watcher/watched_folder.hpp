// One configured folder of a running watcher and whether it is watched now.
// A folder that is missing when the watcher starts, or that goes away while
// it is watched (deleted, moved, replaced, mounted over), is recorded once
// as an import event and looked for again every little while; once its path
// names a folder again it is watched, and what the watcher would have been
// told of had it been watching is handed over to be imported: the ".txt"
// files that are not as it held them when the watcher last saw it (new,
// moved in, or of another size or time; see FolderList), and those whose
// import was cut short (their ledger row is not complete). Files it held as
// they are, stored or not (left out of a date-range import, or cleared),
// stay as they are. So the watcher never goes silent on a folder it was
// given, and a folder that returns brings back only what is new.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "ingest/file_kind.hpp"
#include "platform/fs_watcher.hpp"
#include "watcher/folder_list.hpp"

namespace chiplore::watcher {

class WatchedFolder {
 public:
  explicit WatchedFolder(std::string dir) : dir_(std::move(dir)) {}
  const std::string& dir() const { return dir_; }
  bool watched() const { return watched_; }

  // What an earlier watcher of this folder saw it hold (see FolderMemory).
  void take_up(WatchedFolder earlier);

  // Watched from the watch's start. What it holds now is what it held,
  // unless an earlier watcher saw it hold otherwise: then what is not as that
  // one saw it is appended to `files`, as on a return.
  void mark_watched(std::vector<std::filesystem::path>& files);
  // Not watched (missing at the start, or its watch could not be set up):
  // looked for from now on; what it holds once it is there is new, unless an
  // earlier watcher saw it.
  void mark_missing();
  // The event that tells the folder is missing, with why.
  void record_missing(const db::Database& db) const;

  // The notifier lost `path`: when it is this folder, it is noted lost with
  // one event naming it, and looked for at once (it may be back already).
  void lost(const db::Database& db, const std::filesystem::path& path);

  // When a look is due (every `every`, or at once after a loss): watches the
  // lost folder if it is a folder again, with a "watching directory" event,
  // and appends what it brings back to `files`. A folder that is there but
  // cannot be watched has that failure recorded once.
  void look_again(const db::Database& db, platform::FsWatcher& notifier, std::chrono::milliseconds every,
                  std::vector<std::filesystem::path>& files);

  // While it is watched: the files of a change as they are now, and a path
  // that went away.
  void note(const std::vector<std::filesystem::path>& files);
  void forget(const std::filesystem::path& path);

 private:
  // Where the folder's path leads: the root of a file system of its own (a
  // drive or share mounted there), or a folder of the file system above.
  enum Place { kMountRoot = 0, kInParent = 1 };
  static Place place_of(const std::string& dir);
  // Reads what the folder holds now, appends to `files` what it did not
  // hold so in the place it is in, and holds that from now on.
  void read_held(std::vector<std::filesystem::path>& files);

  std::string dir_;  // as configured
  bool watched_ = false;
  bool failure_recorded_ = false;  // since it was lost
  // What the folder held when the watcher last saw it, in each place; none
  // for a place it has not been seen in. Kept apart, so the empty mount
  // point watched while a drive is away does not stand for the drive.
  std::array<std::optional<FolderList>, 2> held_;
  Place place_ = kInParent;  // of the folder watched last
  std::chrono::steady_clock::time_point next_look_{};
};

// What the folders held, kept across the watcher's restarts: a folder's
// thread leaves its WatchedFolder here when it ends, and the next start
// hands it to its thread of that folder and kind, forgetting the rest (a
// folder no watcher had meanwhile starts from what it holds then). So a
// restart while a folder is away (a drive taken out, a folder moved) still
// compares its return with what it held.
class FolderMemory {
 public:
  void keep(WatchedFolder folder, ingest::ImportFileKind kind);
  std::optional<WatchedFolder> take(const std::string& dir, ingest::ImportFileKind kind);
  void clear();

 private:
  std::mutex mutex_;
  std::vector<std::pair<ingest::ImportFileKind, WatchedFolder>> kept_;
};

// A path with a NUL in it names nothing: the system would see only its first part.
bool path_exists(const std::string& dir);

// The number of the folder's path components when `file` lies in it (whole
// components, compared with this platform's case rule), else 0.
std::size_t depth_inside(const std::filesystem::path& file, const std::string& folder);

}  // namespace chiplore::watcher
