// A network share for tests: a FUSE file system on libfuse3, served by a
// thread of the calling process, that shows the files of a local folder
// read-only and can be made slow (every request waits), hung (requests are
// not answered, as a share whose server went away) or hung below its root
// only. Mounting needs /dev/fuse open to the caller and then mount(2), that
// is CAP_SYS_ADMIN (root); where mount(2) is refused, libfuse asks the
// fusermount3 helper (setuid root, from the package fuse3), which mounts for
// a user with write access to the mount point. Where neither can, mounted()
// is false and why_not() gives the system's reason.
//
//   auto share = TestShare::mount(backing_folder, mount_point);
//   if (!share.mounted()) GTEST_SKIP() << share.why_not();
//   share.hang();    // stat, readdir and reads under mount_point now block
//   share.answer();  // and end again
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace chiplore::platform::testing {

class TestShare {
 public:
  static TestShare mount(std::filesystem::path backing, std::filesystem::path at);

  TestShare(TestShare&&) noexcept;
  TestShare& operator=(TestShare&&) noexcept;
  // Answers what waits, unmounts and stops the serving thread.
  ~TestShare();

  bool mounted() const;
  const std::string& why_not() const;

  // Requests wait unanswered from now on; one the caller gives up on (an
  // interrupt, as when its process ends) ends with EINTR.
  void hang();
  // Requests about the entries below the root (a name looked up, a file's
  // attributes, opening or reading it) wait unanswered from now on, while
  // the root folder itself still answers for its attributes and listing.
  void hang_files();
  // Answers the waiting requests and every later one (ends hang() and
  // hang_files()).
  void answer();
  // Every request waits this long before it is answered.
  void set_delay(std::chrono::microseconds per_request);
  // The requests waiting unanswered now.
  std::size_t waiting() const;
  // The requests answered so far.
  std::size_t answered() const;

 private:
  struct Server;
  explicit TestShare(std::unique_ptr<Server> server);
  std::unique_ptr<Server> server_;
};

}  // namespace chiplore::platform::testing
