// The configured folders of a running watcher and whether each is watched
// now. A folder that is missing when the watcher starts, or that goes away
// while it is watched (deleted, moved, replaced, mounted over), is recorded
// once as an import event and looked for again every little while; once its
// path names a folder again it is watched, and the ".txt" files in it that
// are new or changed since the import ledger last saw them are handed over
// to be imported. So the watcher never goes silent on a folder it was given.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "platform/fs_watcher.hpp"

namespace chiplore::watcher {

class WatchedFolders {
 public:
  // A folder watched from the start.
  void add_watched(const std::string& dir);
  // A folder missing at the start: recorded with an event naming it, then looked for.
  void add_missing(const db::Database& db, const std::string& dir);

  // The notifier lost `path`: each watched folder there is noted lost with
  // one event naming it, and looked for at once (it may be back already).
  void lost(const db::Database& db, const std::filesystem::path& path);

  // When a look is due (every `every`, or at once after a loss): watches each
  // lost folder that is a folder again, with a "watching directory" event,
  // and appends its new or changed ".txt" files to `files`. A folder that is
  // there but cannot be watched has that failure recorded once.
  void look_again(const db::Database& db, platform::FsWatcher& notifier, std::chrono::milliseconds every,
                  std::vector<std::filesystem::path>& files);

  bool all_watched() const;

 private:
  struct Folder {
    std::string dir;  // as configured
    bool watched = false;
    bool failure_recorded = false;  // since it was lost
  };
  Folder* find(const std::string& dir);

  std::vector<Folder> folders_;
  std::chrono::steady_clock::time_point next_look_{};
};

// A path with a NUL in it names nothing: the system would see only its first part.
bool path_exists(const std::string& dir);

// The ".txt" files below `folder` whose size or modification time differ
// from their import ledger row, or that have none; in path order.
std::vector<std::filesystem::path> files_new_to_ledger(const db::Database& db, const std::filesystem::path& folder);

}  // namespace chiplore::watcher
