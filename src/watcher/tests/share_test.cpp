// The watcher with its hand-history folder on a share (a FUSE file system
// served by this process) that stops answering, or answers slowly.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "db/config_store.hpp"
#include "support/folder_events.hpp"
#include "test_share.hpp"
#include "testkit.hpp"
#include "watcher/watcher.hpp"

using namespace chiplore;
using namespace chiplore::watcher;
using platform::testing::TestShare;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr WatchTiming kFast{50ms, 30ms, {5, 5ms}, 100ms};

class OnAShare : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& p : {backing, share, ts}) fs::create_directories(p);
    config.hero_name = "Hero";
    config.hand_history_dir = share.string();
    config.tournament_summary_dir = ts.string();
  }
  void TearDown() override {
    // The share answers again before anything else goes: a thread still
    // waiting on it, left behind by the watcher, can then end.
    stop_watcher(manager);
    if (mounted) mounted->answer();
    mounted.reset();
  }

  bool mount_share(const fs::path& at) {
    mounted.emplace(TestShare::mount(backing, at));
    return mounted->mounted();
  }

  static bool eventually(const std::function<bool()>& done, std::chrono::milliseconds within = 40s) {
    const auto until = Clock::now() + within;
    while (!done() && Clock::now() < until) std::this_thread::sleep_for(10ms);
    return done();
  }

  std::size_t folder_events(const fs::path& folder, const std::string& status) {
    return chiplore::watcher::testing::folder_events(db, folder, status);
  }

  testkit::TempDir dir;
  fs::path backing = dir / "backing", share = dir / "share", ts = dir / "summaries";
  db::Database db = testkit::open_test_database(dir.path());
  models::AppConfig config;
  std::shared_ptr<testkit::RecordingSink> sink = std::make_shared<testkit::RecordingSink>();
  std::optional<TestShare> mounted;
  WatchManager manager;
};

// Answers the share after a while when a test is stuck on it, so that a
// failure shows as one and does not hold up the run.
class Rescue {
 public:
  explicit Rescue(TestShare& share)
      : thread_([&share, ended = ended_.get_future()] {
          if (ended.wait_for(30s) == std::future_status::timeout) share.answer();
        }) {}
  ~Rescue() {
    ended_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> ended_;
  std::thread thread_;
};

template <class F>
std::chrono::milliseconds time_of(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

}  // namespace

TEST_F(OnAShare, AShareThatStopsAnsweringHoldsUpOnlyItself) {
  if (!mount_share(share)) GTEST_SKIP() << "cannot mount a share here (" << mounted->why_not() << ")";
  ASSERT_TRUE(start_watcher(manager, db, config, sink, kFast));
  ASSERT_EQ(folder_events(share, "ok"), 1u);
  Rescue rescue(*mounted);

  mounted->hang();
  // Past the watcher's next look at its folders' paths, which now blocks.
  std::this_thread::sleep_for(platform::kLostCheckInterval + 500ms);
  testkit::write_text(ts / "s1.txt", testkit::summary_text(1, 3));
  const auto first = time_of([&] { eventually([&] { return testkit::ledger_status(db, ts / "s1.txt") == "ok"; }); });
  EXPECT_EQ(testkit::ledger_status(db, ts / "s1.txt"), "ok");
  EXPECT_LT(first, 5s);

  // A saved configuration restarts the watcher: it waits neither for the
  // stuck thread nor for the share to answer its new watch.
  const auto restart = time_of([&] { EXPECT_TRUE(start_watcher(manager, db, config, sink, kFast)); });
  EXPECT_LT(restart, 4s);
  EXPECT_TRUE(manager.running());
  EXPECT_EQ(folder_events(share, "error"), 1u);  // not answering
  testkit::write_text(ts / "s2.txt", testkit::summary_text(2, 3));
  const auto second = time_of([&] { eventually([&] { return testkit::ledger_status(db, ts / "s2.txt") == "ok"; }); });
  EXPECT_EQ(testkit::ledger_status(db, ts / "s2.txt"), "ok");
  EXPECT_LT(second, 5s);

  // The program's end neither.
  EXPECT_LT(time_of([&] { stop_watcher(manager); }), 4s);
  EXPECT_GT(mounted->waiting(), 0u);  // the share was hung throughout
}

// A restart gives a hung share one patience in all: the old thread's halt
// and the new thread's set-up (watching the folder, reading what it holds)
// wait on one deadline, not one after the other.
TEST_F(OnAShare, ARestartWaitsOnAHungShareForOnePatience) {
  if (!mount_share(share)) GTEST_SKIP() << "cannot mount a share here (" << mounted->why_not() << ")";
  WatchTiming timing = kFast;
  timing.patience = 300ms;
  ASSERT_TRUE(start_watcher(manager, db, config, sink, timing));
  Rescue rescue(*mounted);
  mounted->hang();
  std::this_thread::sleep_for(platform::kLostCheckInterval + 500ms);

  const auto restart = time_of([&] { EXPECT_TRUE(start_watcher(manager, db, config, sink, timing)); });
  EXPECT_LT(restart, timing.patience * 16 / 10);
  EXPECT_TRUE(manager.running());
  const auto stop = time_of([&] { stop_watcher(manager, timing.patience); });
  EXPECT_LT(stop, timing.patience * 16 / 10);
  EXPECT_GT(mounted->waiting(), 0u);  // the share was hung throughout
}

TEST_F(OnAShare, TheLookAtAReturnedShareDoesNotHoldTheDatabase) {
  constexpr int kFiles = 150;
  for (int n = 1; n <= kFiles; ++n) {
    testkit::write_text(backing / fmt::format("day{}", n % 3) / fmt::format("t{:03}.txt", n), testkit::hand_text(n, n));
  }
  // There before the share is mounted over the watched folder, where the
  // watcher never saw it: none of them comes back with it.
  const fs::path hh = dir / "HH";
  fs::create_directories(hh);
  config.hand_history_dir = hh.string();
  ASSERT_TRUE(start_watcher(manager, db, config, sink, kFast));

  std::atomic<bool> sampling{true};
  std::atomic<long long> worst_ms{0};
  std::thread sampler([&] {
    while (sampling) {
      const auto took = time_of([&] { ASSERT_TRUE(db::load_config(db)); });
      worst_ms = std::max<long long>(worst_ms, took.count());
      std::this_thread::sleep_for(5ms);
    }
  });
  // The share is mounted over the watched folder: a folder lost, and another
  // one there, walked slowly once it is watched.
  const bool ok = mount_share(hh);
  if (ok) mounted->set_delay(5ms);
  const bool watched_again = ok && eventually([&] { return folder_events(hh, "ok") == 2; });
  std::this_thread::sleep_for(4s);  // the look at 150 files, 15 ms each
  sampling = false;
  sampler.join();
  if (!ok) GTEST_SKIP() << "cannot mount a share here (" << mounted->why_not() << ")";
  ASSERT_TRUE(watched_again);
  EXPECT_LT(worst_ms.load(), 1000) << "ms for the configuration during the look";
  EXPECT_EQ(testkit::count_rows(db, "hands"), 0);
}
