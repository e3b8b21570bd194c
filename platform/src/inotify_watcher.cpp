// Linux notifier over inotify. One thread polls the inotify descriptor and an
// eventfd; writing the eventfd wakes the thread at once for shutdown.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/fs_watcher.hpp"

namespace chiplore::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE |
                                     IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_EXCL_UNLINK;

std::string errno_text(int code) { return std::system_category().message(code); }

Error watch_error(const fs::path& folder, int code) {
  if (code == ENOSPC) {
    return Error(fmt::format(
        "cannot watch {}: the system limit of inotify watches is reached "
        "(raise fs.inotify.max_user_watches)",
        folder.string()));
  }
  return Error(fmt::format("cannot watch {}: {}", folder.string(), errno_text(code)));
}

FsEventKind kind_of(std::uint32_t mask) {
  if (mask & (IN_CREATE | IN_MOVED_TO)) return FsEventKind::Create;
  if (mask & (IN_MODIFY | IN_ATTRIB)) return FsEventKind::Modify;
  if (mask & (IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF)) return FsEventKind::Remove;
  if (mask & IN_CLOSE_WRITE) return FsEventKind::Access;
  return FsEventKind::Other;
}

class InotifyWatcher final : public FsWatcher {
 public:
  InotifyWatcher(int inotify_fd, int wake_fd, FsEventHandler handler)
      : inotify_fd_(inotify_fd), wake_fd_(wake_fd), handler_(std::move(handler)) {
    thread_ = std::thread([this] { run(); });
  }

  ~InotifyWatcher() override {
    const std::uint64_t one = 1;
    // A failed write leaves the thread blocked; there is no sound way on from there.
    if (::write(wake_fd_, &one, sizeof one) != static_cast<ssize_t>(sizeof one)) std::terminate();
    thread_.join();
    ::close(inotify_fd_);
    ::close(wake_fd_);
  }

  Result<void> watch_recursive(const fs::path& folder) override {
    std::lock_guard lock(mutex_);
    // The configured folder itself may be a link to a folder; below it links are not followed.
    const int wd = inotify_add_watch(inotify_fd_, folder.c_str(), kWatchMask | IN_ONLYDIR);
    if (wd < 0) return std::unexpected(watch_error(folder, errno));
    watches_[wd] = folder;
    return add_subfolders(folder);
  }

 private:
  // Watches every folder below `folder` (the lock is held). Folders that vanish
  // meanwhile are skipped; any other failure is reported.
  // A folder met again by its device and inode (a bind mount of a folder
  // above it) is not entered, so the walk always ends.
  Result<void> add_subfolders(const fs::path& folder) {
    std::set<std::pair<dev_t, ino_t>> seen;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) seen.insert({st.st_dev, st.st_ino});
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code type_ec;
      if (it->is_symlink(type_ec) || !it->is_directory(type_ec)) continue;
      if (::stat(it->path().c_str(), &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second) {
        it.disable_recursion_pending();
        continue;
      }
      if (auto added = add_one(it->path()); !added) return added;
    }
    return {};
  }

  Result<void> add_one(const fs::path& folder) {
    const int wd =
        inotify_add_watch(inotify_fd_, folder.c_str(), kWatchMask | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (wd < 0) {
      if (errno == ENOENT || errno == ENOTDIR) return {};
      return std::unexpected(watch_error(folder, errno));
    }
    watches_[wd] = folder;
    return {};
  }

  // Forgets the watches of a folder that left the watched tree and of all below it.
  void drop_subtree(const fs::path& folder) {
    const std::string prefix = folder.string() + "/";
    for (auto it = watches_.begin(); it != watches_.end();) {
      const std::string& p = it->second.native();
      if (p == folder.native() || p.starts_with(prefix)) {
        inotify_rm_watch(inotify_fd_, it->first);
        it = watches_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void run() {
    std::array<pollfd, 2> fds{{{inotify_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}}};
    while (true) {
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        handler_(fail("file-change notifier stopped: {}", errno_text(errno)));
        return;
      }
      if (fds[1].revents != 0) {
        // Changes the system queued before the end are still reported, so
        // whoever replaces this notifier can take them over.
        drain();
        return;
      }
      if (fds[0].revents & POLLIN) drain();
    }
  }

  // Reads everything queued and reports it; identical changes that follow
  // each other in one read (a file written in many chunks) are reported once.
  void drain() {
    std::vector<Result<FsEvent>> out;
    alignas(inotify_event) std::array<char, 64 * 1024> buffer;
    while (true) {
      const ssize_t n = ::read(inotify_fd_, buffer.data(), buffer.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN) out.emplace_back(fail("cannot read file changes: {}", errno_text(errno)));
        break;
      }
      if (n == 0) break;
      std::lock_guard lock(mutex_);
      for (ssize_t at = 0; at < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buffer.data() + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        handle(*ev, out);
      }
    }
    for (auto& item : out) handler_(std::move(item));
  }

  void handle(const inotify_event& ev, std::vector<Result<FsEvent>>& out) {
    if (ev.mask & IN_Q_OVERFLOW) {
      out.emplace_back(fail("too many file changes at once; some were missed"));
      return;
    }
    const auto found = watches_.find(ev.wd);
    if (found == watches_.end()) return;
    if (ev.mask & IN_IGNORED) {
      watches_.erase(found);
      return;
    }
    fs::path path = found->second;
    if (ev.len > 0 && ev.name[0] != '\0') path /= ev.name;
    const bool is_dir = (ev.mask & IN_ISDIR) != 0;
    // The watch of a moved or deleted folder reports IN_*_SELF; its parent reports the child event.
    if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) return;

    if (is_dir && (ev.mask & IN_MOVED_FROM)) drop_subtree(path);
    Error watch_failure;
    bool failed = false;
    if (is_dir && (ev.mask & (IN_CREATE | IN_MOVED_TO))) {
      // Watch the new folder before reporting it, so files written into it from
      // now on are seen; those written before are found by whoever walks it.
      auto added = add_one(path);
      if (added) added = add_subfolders(path);
      if (!added) {
        failed = true;
        watch_failure = std::move(added.error());
      }
    }
    const FsEventKind kind = kind_of(ev.mask);
    const bool repeat = !out.empty() && out.back() && out.back()->kind == kind &&
                        out.back()->paths.size() == 1 && out.back()->paths.front() == path;
    if (!repeat) out.emplace_back(FsEvent{kind, {std::move(path)}});
    if (failed) out.emplace_back(std::unexpected(std::move(watch_failure)));
  }

  int inotify_fd_;
  int wake_fd_;
  FsEventHandler handler_;
  std::mutex mutex_;  // guards watches_
  std::unordered_map<int, fs::path> watches_;
  std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<FsWatcher>> create_fs_watcher(FsEventHandler handler) {
  const int ifd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (ifd < 0) return fail("cannot create the file-change notifier: {}", errno_text(errno));
  const int wfd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wfd < 0) {
    const int code = errno;
    ::close(ifd);
    return fail("cannot create the file-change notifier: {}", errno_text(code));
  }
  return std::make_unique<InotifyWatcher>(ifd, wfd, std::move(handler));
}

}  // namespace chiplore::platform
