// The FUSE protocol spoken directly over /dev/fuse (no library): the few
// requests a read-only tree needs. Attributes and names are never cached by
// the kernel (valid for 0 s), so every stat and every path lookup reaches
// this server, as it would reach a share's server.
#include "test_share.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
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

std::string errno_text(int code) { return std::system_category().message(code); }

fuse_attr attr_of(const struct stat& st) {
  fuse_attr a{};
  a.ino = st.st_ino;
  a.size = static_cast<std::uint64_t>(st.st_size);
  a.blocks = static_cast<std::uint64_t>(st.st_blocks);
  a.atime = static_cast<std::uint64_t>(st.st_atim.tv_sec);
  a.mtime = static_cast<std::uint64_t>(st.st_mtim.tv_sec);
  a.ctime = static_cast<std::uint64_t>(st.st_ctim.tv_sec);
  a.atimensec = static_cast<std::uint32_t>(st.st_atim.tv_nsec);
  a.mtimensec = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
  a.ctimensec = static_cast<std::uint32_t>(st.st_ctim.tv_nsec);
  a.mode = st.st_mode;
  a.nlink = static_cast<std::uint32_t>(st.st_nlink);
  a.uid = st.st_uid;
  a.gid = st.st_gid;
  a.blksize = 4096;
  return a;
}

struct DirEntry {
  std::string name;
  std::uint64_t ino;
  std::uint32_t type;
};

}  // namespace

struct TestShare::Server {
  fs::path backing, at;
  bool mounted = false;
  std::string why_not;
  int fuse_fd = -1;
  int wake_fd = -1;
  std::thread thread;

  mutable std::mutex mutex;  // guards the four below
  bool hung = false;
  bool stopping = false;
  std::chrono::microseconds delay{0};
  std::deque<std::vector<char>> parked;
  std::size_t answered = 0;

  // Only on the serving thread.
  std::unordered_map<std::uint64_t, fs::path> nodes{{FUSE_ROOT_ID, {}}};
  std::map<fs::path, std::uint64_t> node_of;
  std::uint64_t next_node = FUSE_ROOT_ID + 1;
  std::unordered_map<std::uint64_t, std::vector<DirEntry>> listings;
  std::uint64_t next_listing = 1;

  ~Server() {
    if (thread.joinable()) {
      {
        std::lock_guard lock(mutex);
        stopping = true;
        hung = false;
      }
      wake();
      thread.join();
    }
    if (mounted) ::umount2(at.c_str(), MNT_DETACH);
    if (fuse_fd >= 0) ::close(fuse_fd);  // ends whatever still asks
    if (wake_fd >= 0) ::close(wake_fd);
  }

  void wake() const {
    const std::uint64_t one = 1;
    (void)!::write(wake_fd, &one, sizeof one);
  }

  fs::path backing_of(std::uint64_t node) const {
    const auto it = nodes.find(node);
    if (it == nodes.end()) return {};
    return it->second.empty() ? backing : backing / it->second;
  }

  std::uint64_t node_for(const fs::path& relative) {
    const auto [it, added] = node_of.try_emplace(relative, next_node);
    if (added) nodes[next_node++] = relative;
    return it->second;
  }

  void reply(std::uint64_t unique, int error, const void* body = nullptr, std::size_t size = 0) {
    std::lock_guard lock(mutex);
    reply_locked(unique, error, body, size);
  }

  // The mutex is held.
  void reply_locked(std::uint64_t unique, int error, const void* body = nullptr, std::size_t size = 0) {
    fuse_out_header out{};
    out.len = static_cast<std::uint32_t>(sizeof out + (error == 0 ? size : 0));
    out.error = -error;
    out.unique = unique;
    std::vector<char> buf(out.len);
    std::memcpy(buf.data(), &out, sizeof out);
    if (error == 0 && size > 0) std::memcpy(buf.data() + sizeof out, body, size);
    (void)!::write(fuse_fd, buf.data(), buf.size());  // fails only for a caller that gave up
    ++answered;
  }

  template <class T>
  void reply_with(std::uint64_t unique, const T& body) {
    reply(unique, 0, &body, sizeof body);
  }

  void serve() {
    std::vector<char> buf(FUSE_MIN_READ_BUFFER + (256 << 10));
    std::array<pollfd, 2> fds{{{fuse_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}}};
    while (true) {
      std::vector<std::vector<char>> ready;
      {
        std::lock_guard lock(mutex);
        if (stopping && parked.empty()) return;
        if (!hung) {
          for (auto& r : parked) ready.push_back(std::move(r));
          parked.clear();
        }
      }
      for (auto& r : ready) handle(r);
      if (!ready.empty()) continue;
      if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
      if (fds[1].revents != 0) {
        std::uint64_t n = 0;
        (void)!::read(wake_fd, &n, sizeof n);
      }
      if ((fds[0].revents & POLLIN) == 0) continue;
      const ssize_t n = ::read(fuse_fd, buf.data(), buf.size());
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == ENOENT) continue;
        return;  // ENODEV: unmounted
      }
      if (static_cast<std::size_t>(n) < sizeof(fuse_in_header)) continue;
      std::vector<char> request(buf.begin(), buf.begin() + n);
      const auto& in = *reinterpret_cast<const fuse_in_header*>(request.data());
      if (in.opcode == FUSE_FORGET || in.opcode == FUSE_BATCH_FORGET) continue;  // never answered
      if (in.opcode == FUSE_INTERRUPT) {
        interrupt(reinterpret_cast<const fuse_interrupt_in*>(request.data() + sizeof in)->unique);
        continue;
      }
      {
        std::lock_guard lock(mutex);
        if (hung && in.opcode != FUSE_INIT) {
          parked.push_back(std::move(request));
          continue;
        }
      }
      handle(request);
    }
  }

  void interrupt(std::uint64_t unique) {
    std::lock_guard lock(mutex);
    const auto it = std::find_if(parked.begin(), parked.end(), [&](const std::vector<char>& r) {
      return reinterpret_cast<const fuse_in_header*>(r.data())->unique == unique;
    });
    if (it == parked.end()) return;
    parked.erase(it);
    reply_locked(unique, EINTR);
  }

  void handle(const std::vector<char>& request) {
    const auto& in = *reinterpret_cast<const fuse_in_header*>(request.data());
    const char* body = request.data() + sizeof in;
    std::chrono::microseconds wait{};
    {
      std::lock_guard lock(mutex);
      wait = delay;
    }
    if (wait.count() > 0 && in.opcode != FUSE_INIT) std::this_thread::sleep_for(wait);
    switch (in.opcode) {
      case FUSE_INIT: {
        const auto& init = *reinterpret_cast<const fuse_init_in*>(body);
        fuse_init_out out{};
        out.major = FUSE_KERNEL_VERSION;
        out.minor = FUSE_KERNEL_MINOR_VERSION;
        out.max_readahead = init.max_readahead;
        out.max_write = 128 << 10;
        out.time_gran = 1;
        return reply_with(in.unique, out);
      }
      case FUSE_LOOKUP: {
        const fs::path parent = nodes.contains(in.nodeid) ? nodes[in.nodeid] : fs::path();
        const fs::path relative = parent / body;
        struct stat st {};
        if (::lstat((backing / relative).c_str(), &st) != 0) return reply(in.unique, errno);
        fuse_entry_out out{};
        out.nodeid = node_for(relative);
        out.attr = attr_of(st);
        return reply_with(in.unique, out);
      }
      case FUSE_GETATTR: {
        struct stat st {};
        if (::lstat(backing_of(in.nodeid).c_str(), &st) != 0) return reply(in.unique, errno);
        fuse_attr_out out{};
        out.attr = attr_of(st);
        return reply_with(in.unique, out);
      }
      case FUSE_OPENDIR: {
        DIR* d = ::opendir(backing_of(in.nodeid).c_str());
        if (d == nullptr) return reply(in.unique, errno);
        std::vector<DirEntry> entries;
        while (const dirent* e = ::readdir(d)) entries.push_back({e->d_name, e->d_ino, e->d_type});
        ::closedir(d);
        fuse_open_out out{};
        out.fh = next_listing++;
        listings[out.fh] = std::move(entries);
        return reply_with(in.unique, out);
      }
      case FUSE_READDIR: {
        const auto& rd = *reinterpret_cast<const fuse_read_in*>(body);
        const auto& entries = listings[rd.fh];
        std::vector<char> out;
        for (std::size_t i = rd.offset; i < entries.size(); ++i) {
          const std::size_t size = FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + entries[i].name.size());
          if (out.size() + size > rd.size) break;
          std::vector<char> rec(size, 0);
          auto* d = reinterpret_cast<fuse_dirent*>(rec.data());
          d->ino = entries[i].ino;
          d->off = i + 1;
          d->namelen = static_cast<std::uint32_t>(entries[i].name.size());
          d->type = entries[i].type;
          std::memcpy(rec.data() + FUSE_NAME_OFFSET, entries[i].name.data(), entries[i].name.size());
          out.insert(out.end(), rec.begin(), rec.end());
        }
        return reply(in.unique, 0, out.data(), out.size());
      }
      case FUSE_RELEASEDIR:
        listings.erase(reinterpret_cast<const fuse_release_in*>(body)->fh);
        return reply(in.unique, 0);
      case FUSE_OPEN: {
        const int fd = ::open(backing_of(in.nodeid).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return reply(in.unique, errno);
        fuse_open_out out{};
        out.fh = static_cast<std::uint64_t>(fd);
        return reply_with(in.unique, out);
      }
      case FUSE_READ: {
        const auto& rd = *reinterpret_cast<const fuse_read_in*>(body);
        std::vector<char> out(rd.size);
        const ssize_t n = ::pread(static_cast<int>(rd.fh), out.data(), out.size(), static_cast<off_t>(rd.offset));
        if (n < 0) return reply(in.unique, errno);
        return reply(in.unique, 0, out.data(), static_cast<std::size_t>(n));
      }
      case FUSE_RELEASE:
        ::close(static_cast<int>(reinterpret_cast<const fuse_release_in*>(body)->fh));
        return reply(in.unique, 0);
      case FUSE_STATFS: {
        fuse_statfs_out out{};
        out.st.bsize = 4096;
        out.st.frsize = 4096;
        out.st.namelen = 255;
        return reply_with(in.unique, out);
      }
      case FUSE_ACCESS:
      case FUSE_FLUSH:
        return reply(in.unique, 0);
      case FUSE_DESTROY:
        return;
      default:
        return reply(in.unique, ENOSYS);
    }
  }
};

TestShare TestShare::mount(fs::path backing, fs::path at) {
  auto s = std::make_unique<Server>();
  s->backing = std::move(backing);
  s->at = std::move(at);
  s->fuse_fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (s->fuse_fd < 0) {
    s->why_not = "/dev/fuse: " + errno_text(errno);
    return TestShare(std::move(s));
  }
  s->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  const std::string options = "fd=" + std::to_string(s->fuse_fd) + ",rootmode=40000,user_id=" +
                              std::to_string(::getuid()) + ",group_id=" + std::to_string(::getgid());
  if (::mount("chiplore-test-share", s->at.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    s->why_not = "mount of a FUSE file system: " + errno_text(errno);
    return TestShare(std::move(s));
  }
  s->mounted = true;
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
  server_->hung = true;
}

void TestShare::answer() {
  {
    std::lock_guard lock(server_->mutex);
    server_->hung = false;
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
  return server_->parked.size();
}

}  // namespace chiplore::platform::testing
