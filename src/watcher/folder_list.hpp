// What a watched folder holds: its ".txt" files at any depth, each by its
// path below the folder with the size and modification time it had when the
// watcher last saw it. A folder that returns is compared with it, so what
// changed while it was away is found by what the folder holds, never by
// comparing file times with this machine's clock (a share's clock, or this
// one after a step back, may be far off; moving a folder in changes no time
// of its files).
//
//   FolderList held = FolderList::read(dir);   // at the watch's start
//   held.note(dir, changed_files);             // as changes are imported
//   FolderList now = FolderList::read(dir);    // once it is back
//   for (auto& file : held.not_held(now, dir)) ...
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "ingest/read_file.hpp"

namespace chiplore::watcher {

class FolderList {
 public:
  // The ".txt" files below `folder` now, as the import walks it; a file that
  // cannot be looked at is left out.
  static FolderList read(const std::filesystem::path& folder);

  // The files of `now` (a list of the same folder) that this list does not
  // hold as they are: new paths, or another size or time; in path order.
  std::vector<std::filesystem::path> not_held(const FolderList& now, const std::filesystem::path& folder) const;

  // The files below `folder` as they are now; one that is gone is dropped.
  void note(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& files);
  // `path` below `folder` went away (a file, or a folder with all below it).
  void forget(const std::filesystem::path& folder, const std::filesystem::path& path);

  std::size_t size() const { return entries_.size(); }
  // The heap memory the list takes.
  std::size_t bytes() const;

 private:
  struct Entry {
    std::string path;  // below the folder, as this platform writes it
    ingest::FileStamp stamp;
  };
  std::vector<Entry> entries_;  // by path
};

}  // namespace chiplore::watcher
