// The per-user application data folder, which holds the database and the
// crash log.
#pragma once

#include <filesystem>
#include <string_view>

#include "chiplore/error.hpp"

namespace chiplore::app {

// $XDG_DATA_HOME/com.chiplore.app, else $HOME/.local/share/com.chiplore.app;
// "unknown path" when neither variable gives an absolute folder. Creates nothing.
Result<std::filesystem::path> app_data_dir();

// The file whose lock says that a program has the data folder.
inline constexpr std::string_view kLockName = "chiplore.lock";

// One program per data folder: an exclusive lock on "chiplore.lock" in it,
// held while this value lives (the system drops it when the process ends,
// however it ends, so a crashed program leaves nothing to clean up). The
// lock file stays; it holds nothing.
class DataDirLock {
 public:
  DataDirLock() = default;
  DataDirLock(DataDirLock&& other) noexcept;
  DataDirLock& operator=(DataDirLock&& other) noexcept;
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;
  ~DataDirLock();

  // False when another program holds the folder.
  bool held() const { return fd_ >= 0; }

 private:
  friend Result<DataDirLock> lock_data_dir(const std::filesystem::path& dir);
  explicit DataDirLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Takes the folder's lock, creating the folder when it is missing; a value
// that is not held() when another program has it. Fails with the system's
// reason when the folder or the lock file cannot be made. Never waits.
Result<DataDirLock> lock_data_dir(const std::filesystem::path& dir);

}  // namespace chiplore::app
