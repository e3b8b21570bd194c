// The share on libfuse3's low-level interface, which negotiates the protocol
// with the kernel and lets a request (fuse_req_t) be held and answered later.
// One thread serves the session. Attributes and names are never cached by the
// kernel (valid for 0 s) and directories are read without their attributes,
// so every stat and every path lookup reaches this server, as it would reach
// a share's server.
#define FUSE_USE_VERSION 35
#include "test_share.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace chiplore::platform::testing {

namespace fs = std::filesystem;

namespace {

struct DirEntry {
  std::string name;
  ino_t ino;
  unsigned char type;
};

// Why a mount failed: libfuse says it in its log, and fusermount3, which it
// runs where mount(2) is refused, on standard error. While a share mounts,
// both go to its why_not(): the log of the mounting thread, and standard
// error, one mount at a time.
std::mutex mount_mutex;
thread_local std::string* log_sink = nullptr;
std::once_flag log_installed;

void log_to_sink(fuse_log_level, const char* format, va_list args) {
  char line[512];
  std::vsnprintf(line, sizeof line, format, args);
  if (log_sink == nullptr) {
    std::fputs(line, stderr);
    return;
  }
  *log_sink += line;
}

class ErrorCapture {
 public:
  ErrorCapture() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);  // the end read once the mount is over
    std::fflush(stderr);
    saved_ = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (saved_ >= 0) ::dup2(ends[1], 2);  // without O_CLOEXEC: fusermount3 inherits it
    ::close(ends[1]);
    read_end_ = ends[0];
  }
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;
  ~ErrorCapture() {
    if (read_end_ >= 0) ::close(read_end_);
  }

  // Standard error back, and what was written to it meanwhile.
  std::string end() {
    std::string text;
    if (saved_ >= 0) {
      std::fflush(stderr);
      ::dup2(saved_, 2);
      ::close(saved_);
      saved_ = -1;
    }
    char buf[512];
    ssize_t n = 0;
    while (read_end_ >= 0 && (n = ::read(read_end_, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    return text;
  }

 private:
  int saved_ = -1;
  int read_end_ = -1;
};

// The lines of `text` joined by "; ".
std::string one_line(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos;) text.replace(at, 1, "; ");
  return text;
}

}  // namespace

struct TestShare::Server {
  enum class Hold { none, all, files };

  // A request kept unanswered. About the root folder itself, or below it.
  struct Held {
    fuse_req_t req;
    bool about_root;
    std::function<void(Server&)> work;
    bool interrupted = false;
  };

  fs::path backing, at;
  bool mounted = false;
  std::string why_not;
  fuse_session* session = nullptr;
  int wake_fd = -1;
  std::thread thread;

  mutable std::mutex mutex;  // guards the five below
  Hold hold = Hold::none;
  bool stopping = false;
  std::chrono::microseconds delay{0};
  std::list<Held> held;
  std::size_t answered = 0;

  // Only on the serving thread.
  std::unordered_map<fuse_ino_t, fs::path> nodes{{FUSE_ROOT_ID, {}}};
  std::map<fs::path, fuse_ino_t> node_of;
  fuse_ino_t next_node = FUSE_ROOT_ID + 1;
  std::unordered_map<std::uint64_t, std::vector<DirEntry>> listings;
  std::uint64_t next_listing = 1;

  ~Server() {
    if (thread.joinable()) {
      {
        std::lock_guard lock(mutex);
        stopping = true;
        hold = Hold::none;
      }
      wake();
      thread.join();
    }
    // A lazy unmount; the session's end then ends whatever still asks.
    if (mounted) fuse_session_unmount(session);
    if (session != nullptr) fuse_session_destroy(session);
    if (wake_fd >= 0) ::close(wake_fd);
  }

  void wake() const {
    const std::uint64_t one = 1;
    (void)!::write(wake_fd, &one, sizeof one);
  }

  bool holds(bool about_root) const { return hold == Hold::all || (hold == Hold::files && !about_root); }

  // Answers the request now (after the delay), or holds it while the share
  // hangs. `work` replies to it exactly once, on the serving thread.
  static void take(fuse_req_t req, bool about_root, std::function<void(Server&)> work) {
    Server& s = *static_cast<Server*>(fuse_req_userdata(req));
    std::chrono::microseconds wait{};
    bool kept = false;
    {
      std::lock_guard lock(s.mutex);
      kept = s.holds(about_root);
      if (kept) {
        s.held.push_back({req, about_root, std::move(work)});
      } else {
        wait = s.delay;
      }
    }
    // Outside the lock: libfuse calls on_interrupt at once if the caller gave up already.
    if (kept) return fuse_req_interrupt_func(req, on_interrupt, &s);
    s.run(wait, work);
  }

  void run(std::chrono::microseconds wait, const std::function<void(Server&)>& work) {
    if (wait.count() > 0) std::this_thread::sleep_for(wait);
    work(*this);
    std::lock_guard lock(mutex);
    ++answered;
  }

  // Only marks the request: libfuse may call this from inside
  // fuse_req_interrupt_func, where a reply would free the request under it.
  static void on_interrupt(fuse_req_t req, void* data) {
    auto& self = *static_cast<Server*>(data);
    std::lock_guard lock(self.mutex);
    for (auto& h : self.held) {
      if (h.req == req) h.interrupted = true;
    }
  }

  // Answers the held requests that no longer wait: EINTR for those their
  // callers gave up on. False when there was none.
  bool release() {
    std::list<Held> given_up, ready;
    std::chrono::microseconds wait{};
    {
      std::lock_guard lock(mutex);
      for (auto it = held.begin(); it != held.end();) {
        const auto next = std::next(it);
        if (it->interrupted) {
          given_up.splice(given_up.end(), held, it);
        } else if (!holds(it->about_root)) {
          ready.splice(ready.end(), held, it);
        }
        it = next;
      }
      wait = delay;
    }
    for (const auto& h : given_up) run({}, [&](Server&) { fuse_reply_err(h.req, EINTR); });
    for (const auto& h : ready) run(wait, h.work);
    return !given_up.empty() || !ready.empty();
  }

  void serve() {
    fuse_buf buf{};
    std::array<pollfd, 2> fds{{{fuse_session_fd(session), POLLIN, 0}, {wake_fd, POLLIN, 0}}};
    while (true) {
      if (release()) continue;
      {
        std::lock_guard lock(mutex);
        if (stopping && held.empty()) break;
      }
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents != 0) {
        std::uint64_t n = 0;
        (void)!::read(wake_fd, &n, sizeof n);
      }
      if (fds[0].revents == 0) continue;
      const int got = fuse_session_receive_buf(session, &buf);
      if (got == -EINTR || got == -EAGAIN || got == -ENOENT) continue;
      if (got <= 0) break;  // unmounted
      fuse_session_process_buf(session, &buf);
    }
    std::free(buf.mem);
    // Unmounted under it: what is still held ends, and its memory with it.
    std::list<Held> left;
    {
      std::lock_guard lock(mutex);
      left.swap(held);
    }
    for (const auto& h : left) fuse_reply_err(h.req, EINTR);
  }

  fs::path relative_of(fuse_ino_t node) const {
    const auto it = nodes.find(node);
    return it == nodes.end() ? fs::path() : it->second;
  }

  fs::path backing_of(fuse_ino_t node) const {
    const fs::path relative = relative_of(node);
    return relative.empty() ? backing : backing / relative;
  }

  fuse_ino_t node_for(const fs::path& relative) {
    const auto [it, added] = node_of.try_emplace(relative, next_node);
    if (added) nodes[next_node++] = relative;
    return it->second;
  }

  // The requests a read-only tree needs; libfuse answers the others with ENOSYS.

  static void lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
    take(req, false, [req, parent, name = std::string(name)](Server& s) {
      const fs::path relative = s.relative_of(parent) / name;
      struct stat st {};
      if (::lstat((s.backing / relative).c_str(), &st) != 0) return (void)fuse_reply_err(req, errno);
      fuse_entry_param e{};
      e.ino = s.node_for(relative);
      e.attr = st;
      fuse_reply_entry(req, &e);
    });
  }

  static void forget(fuse_req_t req, fuse_ino_t, std::uint64_t) { fuse_reply_none(req); }
  static void forget_multi(fuse_req_t req, std::size_t, fuse_forget_data*) { fuse_reply_none(req); }

  static void getattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
    take(req, ino == FUSE_ROOT_ID, [req, ino](Server& s) {
      struct stat st {};
      if (::lstat(s.backing_of(ino).c_str(), &st) != 0) return (void)fuse_reply_err(req, errno);
      fuse_reply_attr(req, &st, 0.0);
    });
  }

  static void opendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* info) {
    take(req, ino == FUSE_ROOT_ID, [req, ino, fi = *info](Server& s) mutable {
      DIR* d = ::opendir(s.backing_of(ino).c_str());
      if (d == nullptr) return (void)fuse_reply_err(req, errno);
      std::vector<DirEntry> entries;
      while (const dirent* e = ::readdir(d)) entries.push_back({e->d_name, e->d_ino, e->d_type});
      ::closedir(d);
      fi.fh = s.next_listing++;
      s.listings[fi.fh] = std::move(entries);
      fuse_reply_open(req, &fi);
    });
  }

  static void readdir(fuse_req_t req, fuse_ino_t ino, std::size_t size, off_t offset, fuse_file_info* info) {
    take(req, ino == FUSE_ROOT_ID, [req, size, offset, fh = info->fh](Server& s) {
      const auto& entries = s.listings[fh];
      std::vector<char> out(size);
      std::size_t used = 0;
      for (auto i = static_cast<std::size_t>(offset); i < entries.size(); ++i) {
        struct stat st {};
        st.st_ino = entries[i].ino;
        st.st_mode = static_cast<mode_t>(entries[i].type) << 12;
        const std::size_t need = fuse_add_direntry(req, out.data() + used, size - used, entries[i].name.c_str(), &st,
                                                   static_cast<off_t>(i + 1));
        if (need > size - used) break;
        used += need;
      }
      fuse_reply_buf(req, out.data(), used);
    });
  }

  static void releasedir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* info) {
    take(req, ino == FUSE_ROOT_ID, [req, fh = info->fh](Server& s) {
      s.listings.erase(fh);
      fuse_reply_err(req, 0);
    });
  }

  static void open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* info) {
    take(req, ino == FUSE_ROOT_ID, [req, ino, fi = *info](Server& s) mutable {
      const int fd = ::open(s.backing_of(ino).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return (void)fuse_reply_err(req, errno);
      fi.fh = static_cast<std::uint64_t>(fd);
      fuse_reply_open(req, &fi);
    });
  }

  static void read(fuse_req_t req, fuse_ino_t ino, std::size_t size, off_t offset, fuse_file_info* info) {
    take(req, ino == FUSE_ROOT_ID, [req, size, offset, fd = static_cast<int>(info->fh)](Server&) {
      std::vector<char> out(size);
      const ssize_t n = ::pread(fd, out.data(), out.size(), offset);
      if (n < 0) return (void)fuse_reply_err(req, errno);
      fuse_reply_buf(req, out.data(), static_cast<std::size_t>(n));
    });
  }

  static void release(fuse_req_t req, fuse_ino_t ino, fuse_file_info* info) {
    take(req, ino == FUSE_ROOT_ID, [req, fd = static_cast<int>(info->fh)](Server&) {
      ::close(fd);
      fuse_reply_err(req, 0);
    });
  }

  static void statfs(fuse_req_t req, fuse_ino_t ino) {
    take(req, ino == FUSE_ROOT_ID, [req](Server&) {
      struct statvfs st {};
      st.f_bsize = 4096;
      st.f_frsize = 4096;
      st.f_namemax = 255;
      fuse_reply_statfs(req, &st);
    });
  }

  static void succeed(fuse_req_t req, fuse_ino_t ino) {
    take(req, ino == FUSE_ROOT_ID, [req](Server&) { fuse_reply_err(req, 0); });
  }
  static void access(fuse_req_t req, fuse_ino_t ino, int) { succeed(req, ino); }
  static void flush(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) { succeed(req, ino); }

  static fuse_lowlevel_ops operations() {
    fuse_lowlevel_ops ops{};
    ops.lookup = lookup;
    ops.forget = forget;
    ops.forget_multi = forget_multi;
    ops.getattr = getattr;
    ops.opendir = opendir;
    ops.readdir = readdir;
    ops.releasedir = releasedir;
    ops.open = open;
    ops.read = read;
    ops.release = release;
    ops.statfs = statfs;
    ops.access = access;
    ops.flush = flush;
    return ops;
  }
};

TestShare TestShare::mount(fs::path backing, fs::path at) {
  auto s = std::make_unique<Server>();
  s->backing = std::move(backing);
  s->at = std::move(at);
  s->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (s->wake_fd < 0) {
    s->why_not = "eventfd: " + std::system_category().message(errno);
    return TestShare(std::move(s));
  }
  std::string said;
  {
    std::lock_guard lock(mount_mutex);
    std::call_once(log_installed, [] { fuse_set_log_func(log_to_sink); });
    log_sink = &said;
    ErrorCapture errors;
    std::array<const char*, 3> argv{"chiplore-test-share", "-ofsname=chiplore-test-share", nullptr};
    fuse_args args = FUSE_ARGS_INIT(2, const_cast<char**>(argv.data()));
    const fuse_lowlevel_ops ops = Server::operations();
    s->session = fuse_session_new(&args, &ops, sizeof ops, s.get());
    fuse_opt_free_args(&args);
    s->mounted = s->session != nullptr && fuse_session_mount(s->session, s->at.c_str()) == 0;
    said += errors.end();
    log_sink = nullptr;
  }
  if (!s->mounted) {
    s->why_not = one_line(said);
    if (s->why_not.empty()) s->why_not = "the FUSE file system at " + s->at.string() + " was not mounted";
    return TestShare(std::move(s));
  }
  std::fputs(said.c_str(), stderr);  // warnings of a mount that worked
  s->thread = std::thread([server = s.get()] { server->serve(); });
  return TestShare(std::move(s));
}

TestShare::TestShare(std::unique_ptr<Server> server) : server_(std::move(server)) {}
TestShare::TestShare(TestShare&&) noexcept = default;
TestShare& TestShare::operator=(TestShare&&) noexcept = default;
TestShare::~TestShare() = default;

bool TestShare::mounted() const { return server_ && server_->mounted; }
const std::string& TestShare::why_not() const { return server_->why_not; }

void TestShare::hang() {
  std::lock_guard lock(server_->mutex);
  server_->hold = Server::Hold::all;
}

void TestShare::hang_files() {
  std::lock_guard lock(server_->mutex);
  server_->hold = Server::Hold::files;
}

void TestShare::answer() {
  {
    std::lock_guard lock(server_->mutex);
    server_->hold = Server::Hold::none;
  }
  server_->wake();
}

void TestShare::set_delay(std::chrono::microseconds per_request) {
  std::lock_guard lock(server_->mutex);
  server_->delay = per_request;
}

std::size_t TestShare::answered() const {
  std::lock_guard lock(server_->mutex);
  return server_->answered;
}

std::size_t TestShare::waiting() const {
  std::lock_guard lock(server_->mutex);
  return server_->held.size();
}

}  // namespace chiplore::platform::testing
