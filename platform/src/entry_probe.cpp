#include "platform/entry_probe.hpp"

#include <sys/stat.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace chiplore::platform {
namespace {

using Clock = std::chrono::steady_clock;

struct Look {
  Clock::time_point began = Clock::now();
  std::optional<bool> exists;  // under the registry's mutex
};

// The looks under way, one per path.
struct Registry {
  std::mutex mutex;
  std::condition_variable done;
  std::map<std::filesystem::path, std::shared_ptr<Look>> looks;
};

Registry& registry() {
  static auto* r = new Registry;  // never destroyed: a look may outlive main
  return *r;
}

}  // namespace

EntryState probe_entry(const std::filesystem::path& path, std::chrono::milliseconds patience) {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  std::shared_ptr<Look>& slot = r.looks[path];
  if (!slot) {
    slot = std::make_shared<Look>();
    try {
      std::thread([&r, path, look = slot] {
        struct stat st {};
        const bool exists = ::lstat(path.c_str(), &st) == 0;
        std::lock_guard done_lock(r.mutex);
        look->exists = exists;
        if (auto it = r.looks.find(path); it != r.looks.end() && it->second == look) r.looks.erase(it);
        r.done.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      // No room for a thread: asked here, as without a share there is no other way.
      r.looks.erase(path);
      lock.unlock();
      struct stat st {};
      return ::lstat(path.c_str(), &st) == 0 ? EntryState::Exists : EntryState::Missing;
    }
  }
  const std::shared_ptr<Look> look = slot;
  if (!r.done.wait_until(lock, look->began + patience, [&] { return look->exists.has_value(); })) {
    return EntryState::NotAnswering;
  }
  return *look->exists ? EntryState::Exists : EntryState::Missing;
}

}  // namespace chiplore::platform
