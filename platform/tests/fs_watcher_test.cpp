#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "platform/entry_probe.hpp"
#include "platform/fs_watcher.hpp"
#include "chiplore/testing/temp_dir.hpp"
#include "test_share.hpp"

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
    return cv_.wait_for(lock, 20s, [&] { return count_locked(kind, p) > 0; });
  }
  std::size_t count(FsEventKind kind, const fs::path& p) {
    std::lock_guard lock(mutex_);
    return count_locked(kind, p);
  }

 private:
  std::size_t count_locked(FsEventKind kind, const fs::path& p) const {
    std::size_t n = 0;
    for (const auto& e : events_)
      for (const auto& q : e.paths) n += e.kind == kind && q == p;
    return n;
  }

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

TEST(FsWatcher, AWatchedFolderThatGoesAwayIsReportedLostOnceAndCanBeWatchedAgain) {
  // Each way the folder at a watched path stops being the watched one.
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder, const fs::path& aside)> replace;
  };
  const Case cases[] = {
      {"deleted", [](const fs::path& f, const fs::path&) { fs::remove_all(f); fs::create_directory(f); }},
      {"renamed", [](const fs::path& f, const fs::path& aside) { fs::rename(f, aside); fs::create_directory(f); }},
      {"replaced by a file", [](const fs::path& f, const fs::path&) { fs::remove_all(f); write_file(f, "x"); }},
  };
  TempDir dir;
  Recorder rec;
  auto watcher = chiplore::platform::create_fs_watcher(rec.handler());
  ASSERT_TRUE(watcher);
  for (const auto& c : cases) {
    fs::create_directories(dir.path() / c.name / "sub");
    ASSERT_TRUE((*watcher)->watch_recursive(dir.path() / c.name));
  }
  for (const auto& c : cases) c.replace(dir.path() / c.name, dir.path() / (std::string(c.name) + "-aside"));
  for (const auto& c : cases) EXPECT_TRUE(rec.wait_for(FsEventKind::Lost, dir.path() / c.name)) << c.name;
  // The paths are looked at every few seconds too: none is reported twice.
  std::this_thread::sleep_for(chiplore::platform::kLostCheckInterval + 1s);
  // A folder moved away reports nothing more from where it is now.
  write_file(dir.path() / "renamed-aside" / "sub" / "late.txt", "x");

  for (const auto& c : cases) {
    const fs::path folder = dir.path() / c.name;
    if (!fs::is_directory(folder)) {
      fs::remove(folder);
      fs::create_directory(folder);
    }
    ASSERT_TRUE((*watcher)->watch_recursive(folder)) << c.name;
    write_file(folder / "new.txt", "x");
    EXPECT_TRUE(rec.wait_for(FsEventKind::Create, folder / "new.txt")) << c.name;
    EXPECT_EQ(rec.count(FsEventKind::Lost, folder), 1u) << c.name;
  }
  EXPECT_EQ(rec.count(FsEventKind::Create, dir.path() / "renamed-aside" / "sub" / "late.txt"), 0u);
}

TEST(FsWatcher, APathThatComesToNameAnotherFolderIsReportedLost) {
  // Nothing happens to the watched folder itself, so the system reports
  // nothing: only the notifier's own look at the path finds it (as with a
  // file system mounted over the folder).
  TempDir dir;
  fs::create_directories(dir.path() / "first");
  fs::create_directories(dir.path() / "second");
  const fs::path link = dir.path() / "HH";
  fs::create_directory_symlink(dir.path() / "first", link);
  Recorder rec;
  auto watcher = chiplore::platform::create_fs_watcher(rec.handler());
  ASSERT_TRUE(watcher);
  ASSERT_TRUE((*watcher)->watch_recursive(link));
  ASSERT_TRUE((*watcher)->watch_recursive(dir.path() / "second"));

  fs::remove(link);
  fs::create_directory_symlink(dir.path() / "second", link);
  ASSERT_TRUE(rec.wait_for(FsEventKind::Lost, link));
  EXPECT_EQ(rec.count(FsEventKind::Lost, dir.path() / "second"), 0u);
  // The other folder's watches, on the same inode the link now leads to, stay.
  write_file(dir.path() / "second" / "a.txt", "x");
  EXPECT_TRUE(rec.wait_for(FsEventKind::Create, dir.path() / "second" / "a.txt"));
}

TEST(FsWatcher, AShareThatStopsAnsweringHoldsUpNeitherTheOtherFolderNorTheEnd) {
  TempDir dir;
  const fs::path local = dir.path() / "local", backing = dir.path() / "backing", share = dir.path() / "share";
  for (const auto& p : {local, backing, share}) fs::create_directories(p);
  auto mounted = chiplore::platform::testing::TestShare::mount(backing, share);
  if (!mounted.mounted()) GTEST_SKIP() << "cannot mount a share here (" << mounted.why_not() << ")";
  Recorder rec;
  auto watcher = chiplore::platform::create_fs_watcher(rec.handler());
  ASSERT_TRUE(watcher);
  ASSERT_TRUE((*watcher)->watch_recursive(share));
  ASSERT_TRUE((*watcher)->watch_recursive(local));

  mounted.hang();
  // Past the next look at the watched paths, which now blocks on the share.
  std::this_thread::sleep_for(chiplore::platform::kLostCheckInterval + 500ms);
  const auto written = std::chrono::steady_clock::now();
  write_file(local / "a.txt", "x");
  EXPECT_TRUE(rec.wait_for(FsEventKind::Create, local / "a.txt"));
  EXPECT_LT(std::chrono::steady_clock::now() - written, 5s);
  EXPECT_GT(mounted.waiting(), 0u);

  // Asking whether the share's folder is there answers too, without it.
  using chiplore::platform::EntryState;
  using chiplore::platform::probe_entry;
  for (int ask = 0; ask < 2; ++ask) {
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(probe_entry(share, 300ms), EntryState::NotAnswering) << ask;
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s) << ask;
  }
  EXPECT_EQ(probe_entry(local, 300ms), EntryState::Exists);
  EXPECT_EQ(probe_entry(dir.path() / "none", 300ms), EntryState::Missing);

  // A notifier stuck on the share must not hold up its end; should it, the
  // share answers after a while so that the run goes on.
  std::promise<void> done;
  std::thread rescue([&mounted, ended = done.get_future()] {
    ended.wait_for(20s);
    mounted.answer();
  });
  const auto start = std::chrono::steady_clock::now();
  watcher->reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, chiplore::platform::kStopWait + 2s);
  EXPECT_EQ(rec.count(FsEventKind::Lost, share), 0u);  // a share that is slow to answer is not gone
  done.set_value();
  rescue.join();
  EXPECT_EQ(probe_entry(share, 5s), EntryState::Exists);  // answered again
}
