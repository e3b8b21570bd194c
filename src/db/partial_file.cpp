#include "db/partial_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "chiplore/regex.hpp"
#include "db/import_log.hpp"

namespace chiplore::db {
namespace fs = std::filesystem;
namespace {

Error errno_error(int err) { return Error(std::error_code(err, std::generic_category()).message()); }

// True when `fd` is the file the folder names `path` now.
bool still_named(int fd, const fs::path& path) {
  struct stat open_file {}, named {};
  return ::fstat(fd, &open_file) == 0 && ::lstat(path.c_str(), &named) == 0 && open_file.st_dev == named.st_dev &&
         open_file.st_ino == named.st_ino;
}

// Creates a new, empty file that did not exist and takes its advisory lock,
// which tells every other process's clean-up that the file is being
// written: the descriptor that holds it, or -1 when the name is taken (also
// by a clean-up that held the lock for a moment and removed the file). Any
// other failure is the system's error. A file system without these locks
// gives a file without one, as before there were any.
Result<int> create_locked(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return -1;
    return fail(errno_error(errno));
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if ((rc != 0 && errno == EWOULDBLOCK) || (rc == 0 && !still_named(fd, path))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True when another open file holds the advisory lock of the partial file
// `path`: a copy in progress, in this process or another. Otherwise, with
// `remove_it`, removes the file while holding that lock, so that nothing
// takes it up meanwhile.
bool held_or_removed(const fs::path& path, bool remove_it) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;  // gone: what was beside it is left over
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  const bool held = rc != 0 && errno == EWOULDBLOCK;
  if (!held && remove_it && still_named(fd, path)) (void)::unlink(path.c_str());
  ::close(fd);
  return held;
}

void remove_with_journals(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  for (std::string_view suffix : kJournalSuffixes) fs::remove(path.string() + std::string(suffix), ec);
}

// The names of the partial files this process is writing now: a clean-up
// before another copy leaves them alone. A name holds 64 random bits, so
// the name alone tells them apart.
class PartialsInUse {
 public:
  static PartialsInUse& instance() {
    static PartialsInUse partials;
    return partials;
  }
  void add(const std::string& name) {
    std::lock_guard lock(mutex_);
    names_.insert(name);
  }
  void remove(const std::string& name) {
    std::lock_guard lock(mutex_);
    names_.erase(name);
  }
  bool contains(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return names_.contains(name);
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string> names_;
};

// ".<final name>.partial-<16 hex digits>", or a journal file SQLite keeps
// beside one; group 1 is the partial file, group 2 its final name.
const Regex& partial_name() {
  static const Regex regex(R"(^(\.(.+)\.partial-[0-9a-f]{16})(?:-wal|-shm|-journal)?$)");
  return regex;
}

// The name of a labelled backup ("chiplore-<label>-<stamp>[-<n>].sqlite3").
const Regex& backup_name() {
  static const Regex regex(R"(^chiplore-[A-Za-z0-9_-]*-[0-9]{8}-[0-9]{6}(?:-[0-9]+)?\.sqlite3$)");
  return regex;
}

// The new name on the disk too. Best effort: some file systems cannot sync
// a folder, and the copy itself is on the disk by then.
void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

Result<PartialFile> PartialFile::beside(const fs::path& final_path) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  const fs::path folder = final_path.parent_path();
  const std::string stem = final_path.filename().string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = fmt::format(".{}.partial-{:016x}", stem, random());
    // Noted before it exists, so that no clean-up can see it unnoted.
    PartialsInUse::instance().add(name);
    auto created = create_locked(folder / name);
    if (created && *created >= 0) return PartialFile(folder / name, *created);
    PartialsInUse::instance().remove(name);
    if (!created) return fail(std::move(created.error()));
  }
  return fail("no free temporary name beside {}", excerpt(path_text(final_path)));
}

PartialFile::PartialFile(PartialFile&& other) noexcept
    : path_(std::exchange(other.path_, {})), lock_fd_(std::exchange(other.lock_fd_, -1)) {}

PartialFile::~PartialFile() {
  if (path_.empty()) return;
  // Removed while still locked: no other clean-up touches it meanwhile.
  remove_with_journals(path_);
  PartialsInUse::instance().remove(path_.filename().string());
  release_lock();
}

void PartialFile::release_lock() noexcept {
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
}

Result<void> PartialFile::sync() const {
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno_error(errno));
  const int rc = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  if (rc != 0) return fail(errno_error(err));
  return {};
}

Result<bool> PartialFile::rename_to(const fs::path& final_path, bool replace) {
  int rc = replace ? ::rename(path_.c_str(), final_path.c_str())
                   : ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, final_path.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the exclusive rename: a name nobody holds now.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(final_path, ec))) return false;
    rc = ::rename(path_.c_str(), final_path.c_str());
  }
  if (rc != 0) {
    if (!replace && errno == EEXIST) return false;
    return fail(errno_error(errno));
  }
  sync_folder(final_path.parent_path());
  PartialsInUse::instance().remove(path_.filename().string());
  remove_with_journals(path_);  // only journal files SQLite may have left beside it
  path_.clear();
  release_lock();
  return true;
}

void remove_leftovers_in(const fs::path& folder, const LeftoverRule& rule) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code entry_ec;
    if (!it->is_regular_file(entry_ec) || it->is_symlink(entry_ec)) continue;
    const std::string name = it->path().filename().string();
    if (auto match = partial_name().find(name)) {
      const std::string partial(match->group_or_empty(1));
      if (PartialsInUse::instance().contains(partial)) continue;
      if (rule.only_final_name && match->group_or_empty(2) != *rule.only_final_name) continue;
      // A journal file goes with its partial file, once no one holds that.
      const bool is_partial = partial == name;
      if (held_or_removed(folder / partial, is_partial) || is_partial) continue;
      fs::remove(it->path(), entry_ec);
    } else if (rule.empty_backups && backup_name().is_match(name) && it->file_size(entry_ec) == 0 && !entry_ec) {
      fs::remove(it->path(), entry_ec);
    }
  }
}

}  // namespace chiplore::db
