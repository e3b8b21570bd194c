// One configured folder of a running watcher and whether it is watched now.
// A folder that is missing when the watcher starts, or that goes away while
// it is watched (deleted, moved, replaced, mounted over), is recorded once
// as an import event and looked for again every little while; once its path
// names a folder again it is watched, and what the watcher would have been
// told of had it been watching is handed over to be imported: the ".txt"
// files created or changed since the folder was lost, and those whose
// import was cut short (their ledger row is not complete). Files that were
// there before, stored or not (left out of a date-range import, or cleared),
// stay as they are. So the watcher never goes silent on a folder it was
// given, and a folder that returns brings back only what is new.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "platform/fs_watcher.hpp"

namespace chiplore::watcher {

// A file's modification or change time this much before the loss still
// counts as after it: clocks of shares and of this machine differ a little.
inline constexpr std::chrono::seconds kReturnSlack{1};

class WatchedFolder {
 public:
  using Time = std::chrono::system_clock::time_point;

  explicit WatchedFolder(std::string dir) : dir_(std::move(dir)) {}
  const std::string& dir() const { return dir_; }
  bool watched() const { return watched_; }

  void mark_watched() { watched_ = true; }
  // Not watched since `since` (missing at the start, or its watch could not
  // be set up): looked for from now on.
  void mark_missing(Time since);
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

 private:
  std::string dir_;  // as configured
  bool watched_ = false;
  bool failure_recorded_ = false;  // since it was lost
  Time lost_at_{};
  std::chrono::steady_clock::time_point next_look_{};
};

// A path with a NUL in it names nothing: the system would see only its first part.
bool path_exists(const std::string& dir);

// The ".txt" files below `folder` created or changed at or after `since`
// (less kReturnSlack), by modification or change time, and those below it
// whose ledger row is not complete; in path order. The ledger is read first
// and let go: the disk is read without holding the database, which on a
// slow share would hold up every command.
std::vector<std::filesystem::path> files_back_since(const db::Database& db, const std::filesystem::path& folder,
                                                    std::chrono::system_clock::time_point since);

// The number of the folder's path components when `file` lies in it (whole
// components, compared with this platform's case rule), else 0.
std::size_t depth_inside(const std::filesystem::path& file, const std::string& folder);

}  // namespace chiplore::watcher
