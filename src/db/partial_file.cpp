#include "db/partial_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

// Creates a new, empty file that did not exist. False when the name is
// taken; any other failure is the system's error.
Result<bool> create_exclusive(const fs::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "wbx");
  if (f == nullptr) {
    if (errno == EEXIST) return false;
    return fail(errno_error(errno));
  }
  std::fclose(f);
  return true;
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
    auto created = create_exclusive(folder / name);
    if (created && *created) return PartialFile(folder / name);
    PartialsInUse::instance().remove(name);
    if (!created) return fail(std::move(created.error()));
  }
  return fail("no free temporary name beside {}", excerpt(path_text(final_path)));
}

PartialFile::PartialFile(PartialFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}

PartialFile::~PartialFile() {
  if (path_.empty()) return;
  remove_with_journals(path_);
  PartialsInUse::instance().remove(path_.filename().string());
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
      if (PartialsInUse::instance().contains(std::string(match->group_or_empty(1)))) continue;
      if (rule.only_final_name && match->group_or_empty(2) != *rule.only_final_name) continue;
      fs::remove(it->path(), entry_ec);
    } else if (rule.empty_backups && backup_name().is_match(name) && it->file_size(entry_ec) == 0 && !entry_ec) {
      fs::remove(it->path(), entry_ec);
    }
  }
}

}  // namespace chiplore::db
