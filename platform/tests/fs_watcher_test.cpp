#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "platform/fs_watcher.hpp"
#include "chiplore/testing/temp_dir.hpp"

namespace fs = std::filesystem;
using chiplore::platform::FsEvent;
using chiplore::platform::FsEventKind;
using namespace std::chrono_literals;

namespace {

using chiplore::testing::TempDir;

// Records what the notifier reports and lets a test wait for one change.
class Recorder {
 public:
  chiplore::platform::FsEventHandler handler() {
    return [this](chiplore::Result<FsEvent> r) {
      std::lock_guard lock(mutex_);
      if (r) events_.push_back(std::move(*r));
      else errors_.push_back(r.error().message());
      cv_.notify_all();
    };
  }
  bool wait_for(FsEventKind kind, const fs::path& p) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 20s, [&] {
      for (const auto& e : events_)
        for (const auto& q : e.paths)
          if (e.kind == kind && q == p) return true;
      return false;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<FsEvent> events_;
  std::vector<std::string> errors_;
};

void write_file(const fs::path& p, const std::string& text, bool append = false) {
  std::ofstream out(p, append ? std::ios::app : std::ios::trunc);
  out << text;
}

}  // namespace

TEST(FsWatcher, ReportsNewChangedAndNestedFiles) {
  TempDir dir;
  fs::create_directories(dir.path() / "old");
  write_file(dir.path() / "old" / "a.txt", "x");
  Recorder rec;
  auto watcher = chiplore::platform::create_fs_watcher(rec.handler());
  ASSERT_TRUE(watcher) << watcher.error().message();
  ASSERT_TRUE((*watcher)->watch_recursive(dir.path()));

  write_file(dir.path() / "new.txt", "hand");
  EXPECT_TRUE(rec.wait_for(FsEventKind::Create, dir.path() / "new.txt"));

  // A folder that existed before the watch began is watched too.
  write_file(dir.path() / "old" / "a.txt", "more", true);
  EXPECT_TRUE(rec.wait_for(FsEventKind::Modify, dir.path() / "old" / "a.txt"));

  // A folder made after the watch began: reported, then watched.
  fs::create_directories(dir.path() / "sub");
  ASSERT_TRUE(rec.wait_for(FsEventKind::Create, dir.path() / "sub"));
  write_file(dir.path() / "sub" / "b.txt", "x");
  EXPECT_TRUE(rec.wait_for(FsEventKind::Create, dir.path() / "sub" / "b.txt"));

  // A folder tree moved in from outside: reported, then watched at every depth.
  TempDir outside;
  fs::create_directories(outside.path() / "tree" / "deep");
  fs::rename(outside.path() / "tree", dir.path() / "tree");
  ASSERT_TRUE(rec.wait_for(FsEventKind::Create, dir.path() / "tree"));
  write_file(dir.path() / "tree" / "deep" / "c.txt", "x");
  EXPECT_TRUE(rec.wait_for(FsEventKind::Create, dir.path() / "tree" / "deep" / "c.txt"));
}

TEST(FsWatcher, FolderThatCannotBeWatchedIsAClearError) {
  TempDir dir;
  Recorder rec;
  auto watcher = chiplore::platform::create_fs_watcher(rec.handler());
  ASSERT_TRUE(watcher);
  const fs::path missing = dir.path() / "missing";
  auto r = (*watcher)->watch_recursive(missing);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message().find(missing.string()), std::string::npos) << r.error().message();

  write_file(dir.path() / "file.txt", "x");
  auto not_folder = (*watcher)->watch_recursive(dir.path() / "file.txt");
  EXPECT_FALSE(not_folder);
}

TEST(FsWatcher, DestroyingAnIdleNotifierReturnsAtOnce) {
  TempDir dir;
  Recorder rec;
  auto watcher = chiplore::platform::create_fs_watcher(rec.handler());
  ASSERT_TRUE(watcher);
  ASSERT_TRUE((*watcher)->watch_recursive(dir.path()));
  const auto start = std::chrono::steady_clock::now();
  watcher->reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // poll waits forever without the wake
}
