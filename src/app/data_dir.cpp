#include "app/data_dir.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include "app/identity.hpp"

namespace chiplore::app {

namespace {

// A variable that is set to an absolute folder; relative values are
// ignored, as the base-directory rules ask.
std::optional<std::filesystem::path> absolute_from_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

Result<std::filesystem::path> app_data_dir() {
  if (auto data_home = absolute_from_env("XDG_DATA_HOME")) return *data_home / kIdentifier;
  if (auto home = absolute_from_env("HOME")) return *home / ".local" / "share" / kIdentifier;
  return fail("unknown path");
}

DataDirLock::DataDirLock(DataDirLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DataDirLock& DataDirLock::operator=(DataDirLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

DataDirLock::~DataDirLock() {
  if (fd_ >= 0) ::close(fd_);
}

Result<DataDirLock> lock_data_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail("{}", ec.message());
  // Close-on-exec: a child process (the web view's) must not keep the
  // lock alive after this program has ended.
  const std::filesystem::path file = dir / kLockName;
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return fail("cannot open {}: {}", file.string(), std::strerror(errno));
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return DataDirLock(fd);
  const int error = errno;
  ::close(fd);
  if (error == EWOULDBLOCK) return DataDirLock();
  return fail("cannot lock {}: {}", file.string(), std::strerror(error));
}

}  // namespace chiplore::app
