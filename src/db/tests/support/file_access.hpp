// What the disk can refuse, made to hold for root too: permission bits that
// the calling thread obeys, and small tmpfs file systems that fill up or
// turn read-only where the process may mount them.
#pragma once

#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace chiplore::db::testing {

// While alive, the calling thread obeys file permission bits even as root:
// the capabilities that override them leave its effective set, and come
// back at the end. Capabilities belong to a thread, so the code under test
// must run on this one.
class PermissionBitsApply {
 public:
  PermissionBitsApply() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct dropped[2] = {saved_[0], saved_[1]};
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
      dropped[cap / 32].effective &= ~(1u << (cap % 32));
    }
    changed_ = ::syscall(SYS_capset, &header_, dropped) == 0;
  }
  ~PermissionBitsApply() {
    if (changed_) (void)::syscall(SYS_capset, &header_, saved_);
  }
  PermissionBitsApply(const PermissionBitsApply&) = delete;
  PermissionBitsApply& operator=(const PermissionBitsApply&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool changed_ = false;
};

// A tmpfs mounted on `where` (created) until destroyed. Mounting needs
// root (CAP_SYS_ADMIN); without it `mounted()` is false and `why_not()`
// says what the system answered.
class TmpfsMount {
 public:
  TmpfsMount(const std::filesystem::path& where, const std::string& options) : path_(where) {
    std::filesystem::create_directories(where);
    if (::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      why_not_ = std::string("cannot mount a tmpfs here (needs root): ") + std::strerror(errno);
    }
  }
  ~TmpfsMount() {
    if (mounted_) (void)::umount2(path_.c_str(), MNT_DETACH);
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // Turns the mounted file system read-only, as a disc or a locked stick is.
  bool make_read_only() { return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
  std::string why_not_;
};

}  // namespace chiplore::db::testing
