// A copy of a database on its way to its final name, written beside it
// under a hidden partial name, and the clean-up of what interrupted
// copies (a crash, a kill) left behind.
//
//   auto partial = PartialFile::beside(target);   // ".<name>.partial-<16 hex digits>"
//   ... write the copy into partial->path(), close it ...
//   TRY partial->sync();
//   auto renamed = partial->rename_to(target, /*replace=*/true);
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "chiplore/error.hpp"

namespace chiplore::db {

// The files SQLite keeps beside a database file.
inline constexpr std::array<std::string_view, 3> kJournalSuffixes = {"-wal", "-shm", "-journal"};

// A hidden file of a form no other file takes, noted as in use by this
// process while it lives and holding its advisory lock (flock) for every
// other process, whose clean-up then leaves it alone (two data folders can
// share one "backups" folder). Removed with its journal files unless it is
// given the final name, which then names only a complete copy on the disk.
class PartialFile {
 public:
  // A new, empty partial file in the folder of `final_path`.
  static Result<PartialFile> beside(const std::filesystem::path& final_path);

  PartialFile(PartialFile&& other) noexcept;
  PartialFile& operator=(PartialFile&&) = delete;
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  ~PartialFile();

  const std::filesystem::path& path() const noexcept { return path_; }

  // Puts what was written on the disk; whatever wrote it must have closed it.
  Result<void> sync() const;

  // Gives the copy its final name. With `replace` false an existing file is
  // never replaced: false then, and the copy stays partial.
  Result<bool> rename_to(const std::filesystem::path& final_path, bool replace);

 private:
  PartialFile(std::filesystem::path path, int lock_fd) : path_(std::move(path)), lock_fd_(lock_fd) {}
  void release_lock() noexcept;

  std::filesystem::path path_;
  int lock_fd_ = -1;  // holds the advisory lock while the copy is written
};

struct LeftoverRule {
  std::optional<std::string> only_final_name;  // only the partial files of this final name
  bool empty_backups = false;                  // also empty files under a labelled backup's name
};

// Removes from `folder` what copies that never finished left: their
// partial files with SQLite's journal files beside them and, where the rule
// asks, empty files under a labelled backup's name (which earlier versions
// reserved before the copy). Links, folders and the partial files that this
// or another process is writing now (their lock is held) are left alone.
void remove_leftovers_in(const std::filesystem::path& folder, const LeftoverRule& rule);

}  // namespace chiplore::db
