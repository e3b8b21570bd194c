#include <gtest/gtest.h>

#include <thread>

#include "testkit.hpp"
#include "watcher/watcher.hpp"

using namespace chiplore;
using namespace chiplore::watcher;
using ingest::ImportFileKind;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr WatchTiming kFast{50ms, 30ms, {5, 5ms}};

class Watcher : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(hh);
    fs::create_directories(ts);
    config.hero_name = "Hero";
    config.hand_history_dir = hh.string();
    config.tournament_summary_dir = ts.string();
  }

  std::size_t watching_events() {
    std::size_t n = 0;
    for (const auto& e : testkit::import_events(db)) n += e.message == "watching directory";
    return n;
  }

  testkit::TempDir dir;
  fs::path hh = dir / "HH", ts = dir / "HH-Summaries";
  db::Database db = testkit::open_test_database(dir.path());
  models::AppConfig config;
  std::shared_ptr<testkit::RecordingSink> sink = std::make_shared<testkit::RecordingSink>();
  WatchManager manager;
};

}  // namespace

TEST(WatcherPaths, KindByWholeFolderComponents) {
  models::AppConfig config;
  config.hand_history_dir = "/poker/HH";
  config.tournament_summary_dir = "/poker/HH-Summaries";
  struct Case {
    const char* file;
    std::optional<ImportFileKind> kind;
  };
  const Case cases[] = {
      {"/poker/HH/x.txt", ImportFileKind::HandHistory},
      {"/poker/HH/sub/deeper/x.txt", ImportFileKind::HandHistory},
      {"/poker/HH-Summaries/x.txt", ImportFileKind::TournamentSummary},
      {"/poker/HHx/x.txt", std::nullopt},
      {"/poker/hh/x.txt", std::nullopt},  // this platform's folders are case-sensitive
      {"/elsewhere/x.txt", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_watched_path(config, c.file), c.kind) << c.file;

  // One folder inside the other: the deeper one decides; equal folders give hand histories.
  config.tournament_summary_dir = "/poker/HH/Summaries/";
  EXPECT_EQ(classify_watched_path(config, "/poker/HH/Summaries/x.txt"), ImportFileKind::TournamentSummary);
  EXPECT_EQ(classify_watched_path(config, "/poker/HH/x.txt"), ImportFileKind::HandHistory);
  config.tournament_summary_dir = "/poker/HH";
  EXPECT_EQ(classify_watched_path(config, "/poker/HH/x.txt"), ImportFileKind::HandHistory);

  config.hand_history_dir = "";
  config.tournament_summary_dir = "/ts";
  EXPECT_EQ(configured_import_dirs(config), std::vector<std::string>{"/ts"});
}

TEST(WatcherPaths, CollectsTxtFilesOfChangedPaths) {
  testkit::TempDir dir;
  for (const char* name : {"a/hand.TXT", "a/deep/z.txt", "a/hand.txt.bak", "a/notes", "a/.txt", "b.txt"}) {
    testkit::write_text(dir / name, "x");
  }
  const auto files = collect_changed_files({dir / "b.txt", dir / "a", dir / "b.txt", dir / "missing.txt"});
  const std::vector<fs::path> expected{dir / "a" / "deep" / "z.txt", dir / "a" / "hand.TXT", dir / "b.txt"};
  EXPECT_EQ(files, expected);
}

TEST_F(Watcher, StartsOnlyWhatTheConfigurationAsks) {
  config.watcher_enabled = false;
  ASSERT_TRUE(start_watcher(manager, db, config, sink, kFast));
  EXPECT_FALSE(manager.running());

  config.watcher_enabled = true;
  config.hand_history_dir = (dir / "none1").string();
  config.tournament_summary_dir = (dir / "none2").string();
  ASSERT_TRUE(start_watcher(manager, db, config, sink, kFast));
  EXPECT_FALSE(manager.running());
  EXPECT_EQ(watching_events(), 0u);

  config.tournament_summary_dir = ts.string();  // one missing, one present
  ASSERT_TRUE(start_watcher(manager, db, config, sink, kFast));
  EXPECT_TRUE(manager.running());
  EXPECT_EQ(watching_events(), 1u);

  // A start that turns it off leaves nothing running.
  config.watcher_enabled = false;
  ASSERT_TRUE(start_watcher(manager, db, config, sink, kFast));
  EXPECT_FALSE(manager.running());

  // A folder that cannot be watched fails the start; earlier events stay.
  config.watcher_enabled = true;
  config.hand_history_dir = hh.string();
  testkit::write_text(dir / "plain-file", "x");
  config.tournament_summary_dir = (dir / "plain-file").string();
  auto failed = start_watcher(manager, db, config, sink, kFast);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().message().find("plain-file"), std::string::npos) << failed.error().message();
  EXPECT_FALSE(manager.running());
  EXPECT_EQ(watching_events(), 2u);
}

TEST_F(Watcher, ImportsNewFilesNewFoldersAndChangedFiles) {
  ASSERT_TRUE(start_watcher(manager, db, config, sink, kFast));
  auto hands = [&] { return testkit::count_rows(db, "hands"); };
  // Waits for the watcher to reach a state; a loaded machine may need a few cycles.
  auto eventually = [](const auto& done) {
    for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(20ms);
    return done();
  };

  testkit::write_text(hh / "t1.txt", testkit::hand_text(1, 1));
  EXPECT_TRUE(eventually([&] { return hands() == 1; }));
  EXPECT_TRUE(sink->wait_for("data-updated", 1, 20s));

  // A new folder with files in it, moved in whole.
  testkit::TempDir outside;
  testkit::write_text(outside / "day2" / "sub" / "t2.txt", testkit::hand_text(2, 2));
  testkit::write_text(outside / "day2" / "t3.txt", testkit::hand_text(3, 3));
  fs::rename(outside / "day2", hh / "day2");
  EXPECT_TRUE(eventually([&] { return hands() == 3; }));

  // A changed file: the appended hand is stored.
  testkit::append_text(hh / "t1.txt", "\n\n" + testkit::hand_text(4, 1));
  EXPECT_TRUE(eventually([&] { return hands() == 4; }));

  // A summary lands in the summary folder, not taken for a hand history.
  testkit::write_text(ts / "s1.txt", testkit::summary_text(1, 12));
  EXPECT_TRUE(eventually([&] { return testkit::ledger_status(db, ts / "s1.txt") == "ok"; }));
  EXPECT_EQ(testkit::count_rows(db, "tournaments"), 3);
}

TEST_F(Watcher, StopReturnsPromptlyAndRestartsDoNotOverlap) {
  // A wait far longer than the bound below: the stop must wake it, not outlast it.
  WatchTiming slow = kFast;
  slow.wait = 60s;
  ASSERT_TRUE(start_watcher(manager, db, config, sink, slow));
  std::this_thread::sleep_for(50ms);
  const auto start = std::chrono::steady_clock::now();
  stop_watcher(manager);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  EXPECT_FALSE(manager.running());

  // Starts from several threads at once: one worker is left, of the last start.
  std::vector<std::thread> starts;
  for (int i = 0; i < 6; ++i) starts.emplace_back([&] { EXPECT_TRUE(start_watcher(manager, db, config, sink, kFast)); });
  for (auto& t : starts) t.join();
  EXPECT_TRUE(manager.running());
  models::AppConfig off = config;
  off.watcher_enabled = false;
  ASSERT_TRUE(start_watcher(manager, db, off, sink, kFast));
  EXPECT_FALSE(manager.running());
}

TEST_F(Watcher, NotifierErrorsBecomeEventsWithoutDataUpdated) {
  auto inbox = std::make_shared<WatchInbox>();
  std::thread loop(watch_loop, WatchContext{sink, db, config, inbox, kFast});
  forward_watch_event(*inbox, fail("too many file changes at once"));
  // A change to a file that is gone does nothing either.
  forward_watch_event(*inbox, platform::FsEvent{platform::FsEventKind::Create, {hh / "gone.txt"}});
  for (int i = 0; i < 2000 && testkit::import_events(db).empty(); ++i) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(100ms);
  inbox->request_stop();
  loop.join();
  const auto events = testkit::import_events(db);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].path, "<watcher>");
  EXPECT_EQ(events[0].status, "error");
  EXPECT_EQ(events[0].message, "too many file changes at once");
  EXPECT_TRUE(sink->events().empty());
}
