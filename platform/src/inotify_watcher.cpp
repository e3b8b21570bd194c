// Linux notifier over inotify. One thread polls the inotify descriptor and an
// eventfd; writing the eventfd wakes the thread at once for shutdown. Another
// checks now and then that each watched folder's path still names the
// watched inode: inotify says nothing when a file system is mounted over it.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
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
using Clock = std::chrono::steady_clock;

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

// Everything the notifier's two threads use. Each thread holds it too, so a
// thread stuck in a file system that stopped answering can be left behind
// with what it needs, and ends on its own, or with the program.
struct Notifier {
  Notifier(int inotify, int wake, FsEventHandler h) : inotify_fd(inotify), wake_fd(wake), handler(std::move(h)) {}
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;
  ~Notifier() {
    ::close(inotify_fd);
    ::close(wake_fd);
  }

  // A folder given to watch_recursive: its root watch and the inode it is on.
  struct Root {
    fs::path path;
    int wd;
    dev_t dev;
    ino_t ino;
  };

  const int inotify_fd;
  const int wake_fd;
  const FsEventHandler handler;

  std::mutex mutex;  // guards watches and roots; never held while a path is looked at by a caller
  std::unordered_map<int, fs::path> watches;
  std::vector<Root> roots;

  std::mutex deliver_mutex;  // one report at a time, from either thread

  std::mutex life_mutex;  // guards the two below
  std::condition_variable life_cv;
  bool stopping = false;
  bool reader_running = true;
  bool checker_running = true;

  Result<void> watch_recursive(const fs::path& folder) {
    // The folder itself may be a link to a folder; below it links are not
    // followed. The watch goes on the very inode whose identity is kept, so
    // a folder replaced meanwhile is not taken for the one watched. Opening
    // and looking at it can block on a share that stopped answering: the
    // lock is not held meanwhile, so the changes of other folders flow on.
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(watch_error(folder, errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int code = errno;
      ::close(fd);
      return std::unexpected(watch_error(folder, code));
    }
    int wd = -1;
    int code = 0;
    {
      std::lock_guard lock(mutex);
      const std::string self = fmt::format("/proc/self/fd/{}", fd);
      wd = inotify_add_watch(inotify_fd, self.c_str(), kWatchMask | IN_ONLYDIR);
      // Without /proc the path itself is watched.
      if (wd < 0 && errno == ENOENT) wd = inotify_add_watch(inotify_fd, folder.c_str(), kWatchMask | IN_ONLYDIR);
      if (wd < 0) {
        code = errno;
      } else {
        watches[wd] = folder;
        std::erase_if(roots, [&](const Root& r) { return r.path == folder; });
        roots.push_back({folder, wd, st.st_dev, st.st_ino});
      }
    }
    ::close(fd);
    if (wd < 0) return std::unexpected(watch_error(folder, code));
    const auto below = subfolders(folder);
    std::lock_guard lock(mutex);
    for (const fs::path& sub : below) {
      if (auto added = add_one(sub); !added) return added;
    }
    return {};
  }

  // Every folder below `folder`, not following links. A folder met again by
  // its device and inode (a bind mount of a folder above it) is not
  // entered, so the walk always ends.
  static std::vector<fs::path> subfolders(const fs::path& folder) {
    std::vector<fs::path> out;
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
      out.push_back(it->path());
    }
    return out;
  }

  // Folders that vanish meanwhile are skipped; any other failure is reported.
  // The lock is held.
  Result<void> add_one(const fs::path& folder) {
    const int wd = inotify_add_watch(inotify_fd, folder.c_str(), kWatchMask | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (wd < 0) {
      if (errno == ENOENT || errno == ENOTDIR) return {};
      return std::unexpected(watch_error(folder, errno));
    }
    watches[wd] = folder;
    return {};
  }

  // Forgets the watches of a folder that left the watched tree and of all below it.
  void drop_subtree(const fs::path& folder) {
    std::string prefix = folder.string();
    if (!prefix.ends_with('/')) prefix += '/';
    for (auto it = watches.begin(); it != watches.end();) {
      const std::string& p = it->second.native();
      if (p == folder.native() || p.starts_with(prefix)) {
        inotify_rm_watch(inotify_fd, it->first);
        it = watches.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Ends a watched folder's watches; report_lost_roots then reports it.
  void end_root(const Root& root) {
    drop_subtree(root.path);
    if (watches.erase(root.wd) > 0) inotify_rm_watch(inotify_fd, root.wd);
  }

  // Reports, once, every watched folder whose root watch has ended, however
  // it ended (deleted, unmounted, moved, or dropped with a folder above it).
  void report_lost_roots(std::vector<Result<FsEvent>>& out) {
    for (auto it = roots.begin(); it != roots.end();) {
      if (watches.contains(it->wd)) {
        ++it;
        continue;
      }
      out.emplace_back(FsEvent{FsEventKind::Lost, {it->path}});
      it = roots.erase(it);
    }
  }

  void deliver(std::vector<Result<FsEvent>>& out) {
    std::lock_guard lock(deliver_mutex);
    for (auto& item : out) handler(std::move(item));
  }

  // A watched folder whose path no longer leads to its inode (gone, a file
  // now, another folder, or a file system mounted over it) is lost. The
  // paths are looked at without the lock and on a thread of their own: a
  // share whose stat blocks holds up only this look, never the changes.
  void check_roots() {
    std::vector<Root> now;
    {
      std::lock_guard lock(mutex);
      now = roots;
    }
    std::vector<Root> changed;
    for (const Root& root : now) {
      struct stat st {};
      if (::stat(root.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != root.dev ||
          st.st_ino != root.ino) {
        changed.push_back(root);
      }
    }
    std::vector<Result<FsEvent>> out;
    {
      std::lock_guard lock(mutex);
      for (const Root& root : changed) {
        // Not one watched again meanwhile.
        const bool same = std::any_of(roots.begin(), roots.end(), [&](const Root& r) {
          return r.path == root.path && r.wd == root.wd && r.dev == root.dev && r.ino == root.ino;
        });
        if (same) end_root(root);
      }
      report_lost_roots(out);
    }
    deliver(out);
  }

  void thread_ended(bool Notifier::*running) {
    std::lock_guard lock(life_mutex);
    this->*running = false;
    life_cv.notify_all();
  }

  void check_loop() {
    while (true) {
      {
        std::unique_lock lock(life_mutex);
        if (life_cv.wait_for(lock, kLostCheckInterval, [&] { return stopping; })) break;
      }
      check_roots();
    }
    thread_ended(&Notifier::checker_running);
  }

  void read_loop() {
    std::array<pollfd, 2> fds{{{inotify_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}}};
    while (true) {
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        std::vector<Result<FsEvent>> out;
        out.emplace_back(fail("file-change notifier stopped: {}", errno_text(errno)));
        deliver(out);
        break;
      }
      if (fds[1].revents != 0) {
        // Changes the system queued before the end are still reported, so
        // whoever replaces this notifier can take them over.
        drain();
        break;
      }
      if (fds[0].revents & POLLIN) drain();
    }
    thread_ended(&Notifier::reader_running);
  }

  // Reads everything queued and reports it; identical changes that follow
  // each other in one read (a file written in many chunks) are reported once.
  void drain() {
    std::vector<Result<FsEvent>> out;
    alignas(inotify_event) std::array<char, 64 * 1024> buffer;
    while (true) {
      const ssize_t n = ::read(inotify_fd, buffer.data(), buffer.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN) out.emplace_back(fail("cannot read file changes: {}", errno_text(errno)));
        break;
      }
      if (n == 0) break;
      std::lock_guard lock(mutex);
      for (ssize_t at = 0; at < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buffer.data() + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        handle(*ev, out);
      }
      report_lost_roots(out);
    }
    deliver(out);
  }

  void handle(const inotify_event& ev, std::vector<Result<FsEvent>>& out) {
    if (ev.mask & IN_Q_OVERFLOW) {
      out.emplace_back(fail("too many file changes at once; some were missed"));
      return;
    }
    const auto found = watches.find(ev.wd);
    if (found == watches.end()) return;
    if (ev.mask & IN_IGNORED) {
      // The folder was deleted or unmounted, or the watch removed.
      watches.erase(found);
      return;
    }
    if (ev.mask & (IN_MOVE_SELF | IN_DELETE_SELF)) {
      // A watched folder moved away keeps its watch, now at a path that is not
      // the one watched; a deleted one ends its watch only once the last user
      // of the folder lets go. Below a watched parent both are handled there.
      const auto root = std::find_if(roots.begin(), roots.end(), [&](const Root& r) { return r.wd == ev.wd; });
      if (root != roots.end()) end_root(*root);
      return;
    }
    // IN_IGNORED follows at once.
    if (ev.mask & IN_UNMOUNT) return;
    fs::path path = found->second;
    if (ev.len > 0 && ev.name[0] != '\0') path /= ev.name;
    const bool is_dir = (ev.mask & IN_ISDIR) != 0;

    if (is_dir && (ev.mask & IN_MOVED_FROM)) drop_subtree(path);
    Error watch_failure;
    bool failed = false;
    if (is_dir && (ev.mask & (IN_CREATE | IN_MOVED_TO))) {
      // Watch the new folder before reporting it, so files written into it from
      // now on are seen; those written before are found by whoever walks it.
      auto added = add_one(path);
      if (added) {
        for (const fs::path& sub : subfolders(path)) {
          added = add_one(sub);
          if (!added) break;
        }
      }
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
};

class InotifyWatcher final : public FsWatcher {
 public:
  explicit InotifyWatcher(std::shared_ptr<Notifier> state) : state_(std::move(state)) {
    reader_ = std::thread([s = state_] { s->read_loop(); });
    checker_ = std::thread([s = state_] { s->check_loop(); });
  }

  ~InotifyWatcher() override {
    const std::uint64_t one = 1;
    // A failed write leaves the reader blocked; there is no sound way on from there.
    if (::write(state_->wake_fd, &one, sizeof one) != static_cast<ssize_t>(sizeof one)) std::terminate();
    bool reader_ended = false;
    bool checker_ended = false;
    {
      std::unique_lock lock(state_->life_mutex);
      state_->stopping = true;
      state_->life_cv.notify_all();
      // The reader delivers what is still queued, worth a wait; the checker
      // has nothing to deliver that matters once the watches end.
      reader_ended = state_->life_cv.wait_for(lock, kStopWait, [&] { return !state_->reader_running; });
      checker_ended = state_->life_cv.wait_for(lock, std::chrono::milliseconds(50),
                                               [&] { return !state_->checker_running; });
    }
    // One still at work is stuck in the kernel on a folder that stopped
    // answering: waiting would hold up whoever replaces this notifier, or
    // the program's end.
    if (reader_ended) reader_.join();
    else reader_.detach();
    if (checker_ended) checker_.join();
    else checker_.detach();
  }

  Result<void> watch_recursive(const fs::path& folder) override { return state_->watch_recursive(folder); }

 private:
  std::shared_ptr<Notifier> state_;
  std::thread reader_;
  std::thread checker_;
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
  return std::make_unique<InotifyWatcher>(std::make_shared<Notifier>(ifd, wfd, std::move(handler)));
}

}  // namespace chiplore::platform
