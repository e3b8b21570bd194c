#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "db/corrections.hpp"
#include "db/import_log.hpp"
#include "ingest/ingest_file.hpp"
#include "support/folder_events.hpp"
#include "testkit.hpp"
#include "watcher/watcher.hpp"

using namespace chiplore;
using namespace chiplore::watcher;
using ingest::ImportFileKind;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr WatchTiming kFast{50ms, 30ms, {5, 5ms}, 100ms};

class Watcher : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(hh);
    fs::create_directories(ts);
    config.hero_name = "Hero";
    config.hand_history_dir = hh.string();
    config.tournament_summary_dir = ts.string();
  }

  std::int64_t hands() { return testkit::count_rows(db, "hands"); }

  // Waits for the watcher to reach a state; a loaded machine may need a few cycles.
  static bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(20ms);
    return done();
  }

  void write_hands(long long first, int count) {
    for (long long n = first; n < first + count; ++n) {
      testkit::write_text(hh / fmt::format("t{:03}.txt", n), testkit::hand_text(n, n));
    }
  }

  std::size_t count_events(const std::string& name) {
    const auto names = sink->names();
    return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
  }

  std::size_t watching_events() {
    std::size_t n = 0;
    for (const auto& e : testkit::import_events(db)) n += e.message == "watching directory";
    return n;
  }

  std::size_t folder_events(const fs::path& folder, const std::string& status) {
    return chiplore::watcher::testing::folder_events(db, folder, status);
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
  // Missing folders are recorded, and the watcher runs to pick them up once they are there.
  ASSERT_TRUE(start_watcher(manager, db, config, sink, kFast));
  EXPECT_TRUE(manager.running());
  EXPECT_EQ(watching_events(), 0u);
  EXPECT_EQ(folder_events(dir / "none1", "error"), 1u);
  EXPECT_EQ(folder_events(dir / "none2", "error"), 1u);

  config.tournament_summary_dir = ts.string();  // one missing, one present
  ASSERT_TRUE(start_watcher(manager, db, config, sink, kFast));
  EXPECT_TRUE(manager.running());
  EXPECT_EQ(watching_events(), 1u);
  EXPECT_EQ(folder_events(dir / "none1", "error"), 2u);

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

TEST_F(Watcher, AFolderInsideItselfOrAPathWithANulNeverHoldsTheStart) {
  // Forked, not run again: the mount below is made once, by this process.
  GTEST_FLAG_SET(death_test_style, "fast");
  fs::create_directories(hh / "sub");
  fs::create_directories(hh / "again");
  const auto loop = testkit::Mount::bind(hh, hh / "again");  // the same folder below itself
  auto start_within = [&](const models::AppConfig& c, bool expect_running) {
    ::alarm(20);  // a start that does not return ends the child
    auto started = start_watcher(manager, db, c, sink, kFast);
    const bool as_expected = started && manager.running() == expect_running;
    stop_watcher(manager);
    std::_Exit(as_expected ? 0 : 1);
  };
  // The system would see only the existing folders before the NUL: these
  // name none, and are looked for as missing folders are.
  models::AppConfig nul = config;
  nul.hand_history_dir = hh.string() + std::string(1, '\0') + "x";
  nul.tournament_summary_dir = ts.string() + std::string(1, '\0');
  EXPECT_EXIT(start_within(nul, true), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(start_within(config, true), ::testing::ExitedWithCode(0), "");
  if (!loop.mounted()) GTEST_SKIP() << "no bind mount here (" << loop.why_not() << "); the NUL case ran";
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
  std::thread loop(watch_loop, WatchContext{sink, db, config, inbox, kFast, hh.string(), ImportFileKind::HandHistory, nullptr, nullptr});
  inbox->begin({});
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

TEST_F(Watcher, ABurstOfFilesSettlesOncePerBatch) {
  // A pause long enough that one per change would outlast the wait below many times over.
  WatchTiming timing = kFast;
  timing.settle = 300ms;
  ASSERT_TRUE(start_watcher(manager, db, config, sink, timing));
  constexpr int kFiles = 40;
  write_hands(1, kFiles);
  EXPECT_TRUE(eventually([&] { return hands() == kFiles; })) << hands();
  // Each file brings two or three changes; the burst comes in a few batches.
  EXPECT_TRUE(sink->wait_for("data-updated", 1, 20s));
  EXPECT_LT(count_events("data-updated"), std::size_t{kFiles / 4}) << count_events("data-updated");
}

TEST_F(Watcher, ARestartLosesNoChangeTheStoppedWorkerWasToldOf) {
  WatchTiming slow = kFast;
  slow.settle = 300ms;  // the restart comes while the first change settles
  ASSERT_TRUE(start_watcher(manager, db, config, sink, slow));
  write_hands(1, 40);
  ASSERT_TRUE(start_watcher(manager, db, config, sink, kFast));
  EXPECT_TRUE(eventually([&] { return hands() == 40; })) << hands();

  // A start that turns the watcher off imports what was queued before it returns.
  write_hands(41, 20);
  models::AppConfig off = config;
  off.watcher_enabled = false;
  ASSERT_TRUE(start_watcher(manager, db, off, sink, slow));
  EXPECT_FALSE(manager.running());
  EXPECT_EQ(hands(), 60);
}

namespace {

// A page connection that breaks: delivering an event throws.
class ThrowingSink : public ingest::EventSink {
 public:
  Result<void> emit(std::string_view, std::string_view) override { throw std::runtime_error("page connection lost"); }
};

std::optional<models::ImportEvent> watcher_error(const db::Database& db) {
  for (const auto& e : testkit::import_events(db)) {
    if (e.kind == "watcher" && e.status == "error") return e;
  }
  return std::nullopt;
}

}  // namespace

TEST_F(Watcher, AFailureOnTheWatcherThreadBecomesAnEventNotACrash) {
  ASSERT_TRUE(start_watcher(manager, db, config, std::make_shared<ThrowingSink>(), kFast));
  write_hands(1, 1);
  EXPECT_TRUE(eventually([&] { return watcher_error(db).has_value(); }));
  const auto event = watcher_error(db);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->path, "<watcher>");
  EXPECT_EQ(event->message, "watcher stopped: page connection lost");
  EXPECT_EQ(hands(), 1);
  // The ended worker is replaced as usual.
  ASSERT_TRUE(start_watcher(manager, db, config, sink, kFast));
  write_hands(2, 1);
  EXPECT_TRUE(eventually([&] { return hands() == 2; }));
}

TEST_F(Watcher, AFailureEscapingAStartPoisonsTheManager) {
  // An error value is an ordinary failed start.
  NotifierFactory refuses = [](platform::FsEventHandler) -> Result<std::unique_ptr<platform::FsWatcher>> {
    return fail("no notifier today");
  };
  auto failed = start_watcher(manager, db, config, sink, kFast, refuses);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "no notifier today");
  ASSERT_TRUE(start_watcher(manager, db, config, sink, kFast));
  EXPECT_TRUE(manager.running());

  NotifierFactory throws = [](platform::FsEventHandler) -> Result<std::unique_ptr<platform::FsWatcher>> {
    throw std::logic_error("broken invariant");
  };
  EXPECT_THROW((void)start_watcher(manager, db, config, sink, kFast, throws), std::logic_error);
  EXPECT_TRUE(manager.poisoned());
  for (bool enabled : {true, false}) {
    models::AppConfig again = config;
    again.watcher_enabled = enabled;
    auto refused = start_watcher(manager, db, again, sink, kFast);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "watch manager mutex poisoned");
  }
  EXPECT_FALSE(manager.running());
}

TEST_F(Watcher, AFolderThatGoesAwayIsRecordedOnceAndWatchedAgainOnceItIsBack) {
  // Each way a watched folder stops being the one watched, and how it comes back.
  struct Case {
    const char* name;
    bool summaries;  // the summary folder, not the hand-history folder
    std::function<void(const fs::path& folder, const fs::path& aside)> lose;
    std::function<void(const fs::path& folder, const fs::path& aside)> bring_back;
  };
  const Case cases[] = {
      {"deleted", false, [](const fs::path& f, const fs::path&) { fs::remove_all(f); },
       [](const fs::path& f, const fs::path&) { fs::create_directory(f); }},
      {"renamed", false, [](const fs::path& f, const fs::path& aside) { fs::rename(f, aside); },
       [](const fs::path& f, const fs::path& aside) {
         // A folder moved in with the file stored before, unchanged: it is not imported again.
         const fs::path made = aside.string() + "-new";
         fs::create_directory(made);
         fs::rename(aside / "t0.txt", made / "t0.txt");
         fs::rename(made, f);
       }},
      {"replaced by a file", false,
       [](const fs::path& f, const fs::path&) {
         fs::remove_all(f);
         testkit::write_text(f, "not a folder");
       },
       [](const fs::path& f, const fs::path&) {
         fs::remove(f);
         fs::create_directory(f);
       }},
      {"summary folder deleted", true, [](const fs::path& f, const fs::path&) { fs::remove_all(f); },
       [](const fs::path& f, const fs::path&) { fs::create_directory(f); }},
  };
  long long next = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir / c.name, aside = dir / (std::string(c.name) + "-aside");
    fs::create_directories(folder);
    config.hand_history_dir = (c.summaries ? hh : folder).string();
    config.tournament_summary_dir = (c.summaries ? folder : ts).string();
    ASSERT_TRUE(start_watcher(manager, db, config, sink, kFast));
    // Stores a file dropped into the folder: a hand, or a summary in the summary folder.
    auto drop = [&](const std::string& name) {
      const long long n = next++;
      if (c.summaries) {
        testkit::write_text(folder / name, testkit::summary_text(n, 3));
        return eventually([&] { return testkit::ledger_status(db, folder / name) == "ok"; });
      }
      const auto before = hands();
      testkit::write_text(folder / name, testkit::hand_text(n, n));
      return eventually([&] { return hands() == before + 1; });
    };
    ASSERT_TRUE(drop("t0.txt"));

    c.lose(folder, aside);
    ASSERT_TRUE(eventually([&] { return folder_events(folder, "error") == 1; }));
    // A file written meanwhile into the folder moved away is not the watcher's.
    if (fs::is_directory(aside)) testkit::write_text(aside / "late.txt", testkit::hand_text(900, 900));
    c.bring_back(folder, aside);
    ASSERT_TRUE(eventually([&] { return folder_events(folder, "ok") == 2; }));  // "watching directory" again
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(drop("t1.txt"));
    EXPECT_EQ(folder_events(folder, "error"), 1u);
    std::size_t t0_imports = 0;
    for (const auto& e : testkit::import_events(db)) t0_imports += e.path == (folder / "t0.txt").string();
    EXPECT_EQ(t0_imports, 1u);
  }
  EXPECT_FALSE(testkit::ledger_status(db, dir / "renamed-aside" / "late.txt"));
}

TEST_F(Watcher, AFolderMissingAtTheStartIsRecordedAndImportedFromOnceItAppears) {
  const fs::path later = dir / "later";
  config.hand_history_dir = later.string();
  ASSERT_TRUE(start_watcher(manager, db, config, sink, kFast));
  EXPECT_TRUE(manager.running());
  ASSERT_EQ(folder_events(later, "error"), 1u);
  EXPECT_EQ(folder_events(ts, "ok"), 1u);

  // It appears with files already in it, at any depth: they are new to the watcher.
  testkit::TempDir outside;
  testkit::write_text(outside / "later" / "t1.txt", testkit::hand_text(1, 1));
  testkit::write_text(outside / "later" / "day" / "t2.txt", testkit::hand_text(2, 2));
  fs::rename(outside / "later", later);
  EXPECT_TRUE(eventually([&] { return hands() == 2; })) << hands();
  EXPECT_TRUE(sink->wait_for("data-updated", 1, 20s));
  testkit::write_text(later / "t3.txt", testkit::hand_text(3, 3));
  EXPECT_TRUE(eventually([&] { return hands() == 3; })) << hands();
  EXPECT_EQ(folder_events(later, "error"), 1u);
  EXPECT_EQ(folder_events(later, "ok"), 1u);
}

TEST_F(Watcher, AFileSystemMountedOverTheFolderIsWatchedInItsPlace) {
  ASSERT_TRUE(start_watcher(manager, db, config, sink, kFast));
  testkit::write_text(hh / "t1.txt", testkit::hand_text(1, 1));
  ASSERT_TRUE(eventually([&] { return hands() == 1; }));
  {
    // Nothing happens to the folder itself: only a look at what its path names finds it.
    const auto mount = testkit::Mount::small_file_system(hh, 1 << 20);
    if (!mount.mounted()) GTEST_SKIP() << "cannot mount a file system here (" << mount.why_not() << ")";
    // Written onto it a second after the mount, the watcher told of it or not.
    std::this_thread::sleep_for(1s);
    testkit::write_text(hh / "soon.txt", testkit::hand_text(4, 4));
    ASSERT_TRUE(eventually([&] { return folder_events(hh, "error") == 1; }));
    ASSERT_TRUE(eventually([&] { return folder_events(hh, "ok") == 2; }));
    testkit::write_text(hh / "t2.txt", testkit::hand_text(2, 2));
    EXPECT_TRUE(eventually([&] { return hands() == 3; })) << hands();
  }
  // Unmounted: the folder below is back, and watched again.
  ASSERT_TRUE(eventually([&] { return folder_events(hh, "ok") == 3; }));
  EXPECT_EQ(folder_events(hh, "error"), 2u);
  testkit::write_text(hh / "t3.txt", testkit::hand_text(3, 3));
  EXPECT_TRUE(eventually([&] { return hands() == 4; })) << hands();
}

namespace {

void mark_cut_short(const db::Database& db, const fs::path& file) {
  ASSERT_TRUE(db::upsert_file_import(db, file, "hand_history", 0, 0, db::kLedgerImporting, std::nullopt));
}

std::size_t events_naming(const db::Database& db, const fs::path& file) {
  std::size_t n = 0;
  for (const auto& e : testkit::import_events(db)) n += e.path == file.string();
  return n;
}

}  // namespace

TEST_F(Watcher, AtTheStartEveryFileCutShortInAWatchedFolderIsImportedWhole) {
  // A crash left these rows "importing": the files are whole on disk.
  const fs::path cut = hh / "day" / "cut.txt", summary = ts / "cut.txt";
  testkit::write_text(cut, testkit::hand_text(1, 1) + "\n\n" + testkit::hand_text(2, 1) + "\n\n" + testkit::hand_text(3, 1));
  testkit::write_text(summary, testkit::summary_text(1, 4));
  mark_cut_short(db, cut);
  ASSERT_TRUE(db::upsert_file_import(db, summary, "tournament_summary", 0, 0, db::kLedgerImporting, std::nullopt));
  // Not the watcher's: outside its folders, gone since, or complete.
  const fs::path elsewhere = dir / "elsewhere" / "e.txt", gone = hh / "gone.txt", done = hh / "done.txt";
  testkit::write_text(elsewhere, testkit::hand_text(7, 7));
  testkit::write_text(done, testkit::hand_text(8, 8));
  mark_cut_short(db, elsewhere);
  mark_cut_short(db, gone);
  ASSERT_TRUE(db::upsert_file_import(db, done, "hand_history", 0, 0, db::kLedgerOk, std::nullopt));

  ASSERT_TRUE(start_watcher(manager, db, config, sink, kFast));
  EXPECT_TRUE(eventually([&] { return testkit::ledger_status(db, cut) == "ok"; }));
  EXPECT_TRUE(eventually([&] { return testkit::ledger_status(db, summary) == "ok"; }));
  EXPECT_TRUE(sink->wait_for("data-updated", 1, 20s));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(hands(), 3);
  EXPECT_EQ(testkit::ledger_status(db, elsewhere), db::kLedgerImporting);
  EXPECT_EQ(testkit::ledger_status(db, done), db::kLedgerOk);
  EXPECT_EQ(events_naming(db, gone), 0u);  // quietly left: nothing to finish
  EXPECT_FALSE(testkit::ledger_status(db, gone));  // and not left unfinished
}

TEST_F(Watcher, AFolderThatReturnsBringsBackOnlyWhatChangedMeanwhileAndWhatWasCutShort) {
  // Files the player chose not to have: one left out of a date-range import,
  // one stored and then cleared away with all the data.
  const fs::path left_out = hh / "left-out.txt", cleared = hh / "cleared.txt", cut = hh / "cut.txt";
  testkit::write_text(left_out, testkit::hand_text(1, 1));
  testkit::write_text(cleared, testkit::hand_text(2, 2));
  testkit::write_text(cut, testkit::hand_text(3, 3));
  testkit::write_text(hh / "old.txt", testkit::hand_text(5, 5));
  ASSERT_TRUE(start_watcher(manager, db, config, sink, kFast));
  (void)ingest::ingest_file(db, config, cleared, ImportFileKind::HandHistory);
  ASSERT_EQ(hands(), 1);
  ASSERT_TRUE(db::clear_all_data(db));
  std::this_thread::sleep_for(300ms);  // the watcher has read what the folder holds

  const fs::path aside = dir / "HH-aside";
  fs::rename(hh, aside);
  ASSERT_TRUE(eventually([&] { return folder_events(hh, "error") == 1; }));
  // Meanwhile: a new file, a file changed, and a file whose import was cut short.
  testkit::write_text(aside / "new.txt", testkit::hand_text(4, 4));
  testkit::append_text(aside / "old.txt", "\n\n" + testkit::hand_text(6, 5));
  mark_cut_short(db, cut);
  fs::rename(aside, hh);

  EXPECT_TRUE(eventually([&] { return hands() == 4; })) << hands();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(hands(), 4);
  EXPECT_EQ(testkit::ledger_status(db, hh / "new.txt"), "ok");
  EXPECT_EQ(testkit::ledger_status(db, hh / "old.txt"), "ok");
  EXPECT_EQ(testkit::ledger_status(db, cut), "ok");
  EXPECT_FALSE(testkit::ledger_status(db, left_out));
  EXPECT_FALSE(testkit::ledger_status(db, cleared));
}

namespace {

// A hand history of `count` hands, numbered from `first`, of one tournament.
std::string long_history(long long first, long long count) {
  std::string text;
  text.reserve(static_cast<std::size_t>(count) * 700);
  for (long long n = first; n < first + count; ++n) text += testkit::hand_text(n, first) + "\n\n";
  return text;
}

// A file's times as a share whose clock is `behind` would give them.
void set_times_behind(const fs::path& file, std::chrono::seconds behind) {
  struct timespec now {};
  ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &now), 0);
  now.tv_sec -= behind.count();
  const struct timespec times[2] = {now, now};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

}  // namespace

TEST_F(Watcher, ARestartDuringALongFileLosesNoChangeQueuedBehindIt) {
  // The restart comes while the old worker is deep in a long file: it is
  // still at work when the stop stops waiting for it.
  constexpr long long kLong = 60'000, kSmall = 10;
  struct Case {
    const char* name;
    std::function<void(models::AppConfig&, const fs::path& case_dir)> restart_with;
  };
  const Case cases[] = {
      {"the same configuration", [](models::AppConfig&, const fs::path&) {}},
      {"another hand folder",
       [](models::AppConfig& c, const fs::path& case_dir) {
         fs::create_directories(case_dir / "other");
         c.hand_history_dir = (case_dir / "other").string();
       }},
      {"the watcher switched off", [](models::AppConfig& c, const fs::path&) { c.watcher_enabled = false; }},
  };
  long long first = 1'000'000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path case_dir = dir / c.name, folder = case_dir / "HH";
    fs::create_directories(folder);
    config.hand_history_dir = folder.string();
    ASSERT_TRUE(start_watcher(manager, db, config, sink));
    const auto before = hands();
    const fs::path big = folder / "long.txt", small = folder / "small.txt";
    testkit::write_text(big, long_history(first, kLong));
    ASSERT_TRUE(eventually([&] { return hands() >= before + static_cast<std::int64_t>(ingest::kHandsPerBatch); }));
    testkit::write_text(small, long_history(first + kLong, kSmall));
    std::this_thread::sleep_for(600ms);
    models::AppConfig again = config;
    c.restart_with(again, case_dir);
    ASSERT_TRUE(start_watcher(manager, db, again, sink));

    EXPECT_TRUE(eventually([&] { return testkit::ledger_status(db, small) == "ok"; }));
    EXPECT_TRUE(eventually([&] { return testkit::ledger_status(db, big) == "ok"; }));
    EXPECT_EQ(hands(), before + kLong + kSmall);
    first += 1'000'000;
  }
}

TEST_F(Watcher, AFileTheWatcherWasToldOfIsStoredAfterAQuitOrAKill) {
  // Forked, not run again: each case's child is the program that ends.
  GTEST_FLAG_SET(death_test_style, "fast");
  constexpr long long kLong = 10'000, kSmall = 10;
  struct Case {
    const char* name;
    bool long_file_first;  // the change comes while a long file is being stored
    bool quit;             // the program's own end, not a kill
  };
  const Case cases[] = {
      {"killed 0.1 s after the write", false, false},
      {"quit 0.1 s after the write", false, true},
      {"killed while a long file is stored", true, false},
  };
  long long first = 1'000'000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path case_dir = dir / c.name, folder = case_dir / "HH";
    const fs::path big = folder / "long.txt", small = folder / "small.txt";
    fs::create_directories(folder);
    config.hand_history_dir = folder.string();
    EXPECT_EXIT(
        {
          auto own = db::open_database(case_dir / "chiplore.sqlite3");  // the child's own connection
          if (!own) std::_Exit(2);
          if (!start_watcher(manager, *own, config, sink)) std::_Exit(3);
          if (c.long_file_first) {
            testkit::write_text(big, long_history(first, kLong));
            while (testkit::count_rows(*own, "hands") < static_cast<std::int64_t>(ingest::kHandsPerBatch)) {
              std::this_thread::sleep_for(5ms);
            }
          }
          testkit::write_text(small, long_history(first + kLong, kSmall));
          std::this_thread::sleep_for(100ms);
          if (c.quit) {
            stop_watcher(manager);
            std::_Exit(0);
          }
          ::raise(SIGKILL);
        },
        [&](int status) {
          return c.quit ? WIFEXITED(status) && WEXITSTATUS(status) == 0
                        : WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        },
        "");
    // The next start.
    auto next = db::open_database(case_dir / "chiplore.sqlite3");
    ASSERT_TRUE(next) << next.error().chain();
    ASSERT_TRUE(start_watcher(manager, *next, config, sink, kFast));
    EXPECT_TRUE(eventually([&] { return testkit::ledger_status(*next, small) == "ok"; }));
    const long long expected = kSmall + (c.long_file_first ? kLong : 0);
    EXPECT_TRUE(eventually([&] { return testkit::count_rows(*next, "hands") == expected; }));
    EXPECT_TRUE(eventually([&] { return db::unfinished_ledger_paths(*next).value().empty(); }));
    stop_watcher(manager);
    first += 1'000'000;
  }
}

TEST_F(Watcher, AFileIsMarkedAsItsChangeArrivesAndAFileGoneBeforeItsImportLeavesNoMark) {
  WatchTiming slow = kFast;
  slow.settle = 1500ms;  // both looks below fall inside the pause
  ASSERT_TRUE(start_watcher(manager, db, config, sink, slow));
  const fs::path kept = hh / "kept.txt", gone = hh / "gone.txt";
  testkit::write_text(kept, testkit::hand_text(1, 1));
  testkit::write_text(gone, testkit::hand_text(2, 2));
  EXPECT_TRUE(eventually([&] { return db::unfinished_ledger_paths(db).value().size() == 2; }));
  EXPECT_EQ(hands(), 0);  // marked, not yet imported
  fs::remove(gone);
  EXPECT_TRUE(eventually([&] { return testkit::ledger_status(db, kept) == "ok"; }));
  EXPECT_TRUE(eventually([&] { return !testkit::ledger_status(db, gone); }));
  EXPECT_TRUE(db::unfinished_ledger_paths(db).value().empty());
  EXPECT_EQ(hands(), 1);
}

TEST_F(Watcher, WhatChangedWhileTheFolderWasAwayIsImportedWhateverItsTimesSay) {
  // Held before the loss: a file never imported (left out of a date-range
  // import), and one that will have grown.
  testkit::write_text(hh / "left-out.txt", testkit::hand_text(1, 1));
  testkit::write_text(hh / "day" / "grows.txt", testkit::hand_text(2, 2));
  ASSERT_TRUE(start_watcher(manager, db, config, sink, kFast));

  // Made before the loss and put in while the folder is away: moving a
  // folder changes no time of the files in it.
  testkit::TempDir outside;
  testkit::write_text(outside / "moved-in" / "a.txt", testkit::hand_text(3, 3));
  testkit::write_text(outside / "moved-in" / "deep" / "b.txt", testkit::hand_text(4, 4));
  // The day folder as a share whose clock is 5 s or 120 s behind gives it.
  testkit::write_text(outside / "day" / "grows.txt", testkit::hand_text(2, 2) + "\n\n" + testkit::hand_text(5, 2));
  testkit::write_text(outside / "day" / "new.txt", testkit::hand_text(6, 6));
  set_times_behind(outside / "day" / "grows.txt", 5s);
  set_times_behind(outside / "day" / "new.txt", 120s);
  std::this_thread::sleep_for(1500ms);  // their change times well behind the loss too

  const fs::path aside = dir / "HH-aside";
  fs::rename(hh, aside);
  ASSERT_TRUE(eventually([&] { return folder_events(hh, "error") == 1; }));
  fs::rename(outside / "moved-in", aside / "moved-in");
  fs::remove_all(aside / "day");
  fs::rename(outside / "day", aside / "day");
  fs::rename(aside, hh);

  EXPECT_TRUE(eventually([&] { return hands() == 5; })) << hands();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(hands(), 5);
  for (const char* name : {"moved-in/a.txt", "moved-in/deep/b.txt", "day/grows.txt", "day/new.txt"}) {
    EXPECT_EQ(testkit::ledger_status(db, hh / name), "ok") << name;
  }
  EXPECT_FALSE(testkit::ledger_status(db, hh / "left-out.txt"));
}

TEST_F(Watcher, ADriveMountedOnTheFolderIsComparedWithWhatItHeldNotWithTheEmptyMountPoint) {
  // The drive: a folder bind-mounted over the hand-history folder, with a
  // file on it never imported. Taken out and put back, with the watcher
  // restarted (a saved configuration) while it is out, or not.
  for (const bool restart_while_away : {false, true}) {
    SCOPED_TRACE(restart_while_away ? "restarted while away" : "running throughout");
    const fs::path folder = dir / (restart_while_away ? "restarted" : "running");
    const fs::path drive = folder.string() + "-drive";
    fs::create_directories(folder);
    testkit::write_text(drive / "left-out.txt", testkit::hand_text(1, 1));
    std::optional<testkit::Mount> mount;
    mount.emplace(testkit::Mount::bind(drive, folder));
    if (!mount->mounted()) GTEST_SKIP() << "no bind mount here (" << mount->why_not() << ")";
    config.hand_history_dir = folder.string();
    ASSERT_TRUE(start_watcher(manager, db, config, sink, kFast));
    const auto before = hands();
    testkit::write_text(folder / "t1.txt", testkit::hand_text(before + 2, 2));
    ASSERT_TRUE(eventually([&] { return hands() == before + 1; }));

    // The drive goes: the empty mount point is watched in its place.
    mount.reset();
    ASSERT_TRUE(eventually([&] { return folder_events(folder, "error") == 1 && folder_events(folder, "ok") == 2; }));
    if (restart_while_away) {
      ASSERT_TRUE(start_watcher(manager, db, config, sink, kFast));
    }
    const std::size_t watching = folder_events(folder, "ok");
    // Written on the drive while it was away, well before it comes back.
    testkit::write_text(drive / "away.txt", testkit::hand_text(before + 3, 3));
    std::this_thread::sleep_for(1500ms);
    mount.emplace(testkit::Mount::bind(drive, folder));
    ASSERT_TRUE(mount->mounted()) << mount->why_not();
    ASSERT_TRUE(eventually([&] { return folder_events(folder, "ok") == watching + 1; }));

    EXPECT_TRUE(eventually([&] { return hands() == before + 2; })) << hands();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(hands(), before + 2);
    EXPECT_EQ(testkit::ledger_status(db, folder / "away.txt"), "ok");
    EXPECT_FALSE(testkit::ledger_status(db, folder / "left-out.txt"));
    stop_watcher(manager);
  }
}

TEST_F(Watcher, AFolderWatchedAgainAfterAStartWithoutItStartsFromWhatItHoldsThen) {
  // Changed while no watcher had it: not the watcher's to import, as at any start.
  models::AppConfig elsewhere = config, off = config;
  elsewhere.hand_history_dir = (dir / "elsewhere").string();
  fs::create_directories(dir / "elsewhere");
  off.watcher_enabled = false;
  long long n = 1;
  for (const models::AppConfig* between : {&elsewhere, &off}) {
    const fs::path file = hh / fmt::format("t{}.txt", n);
    testkit::write_text(file, testkit::hand_text(n, n));
    ASSERT_TRUE(start_watcher(manager, db, config, sink, kFast));
    std::this_thread::sleep_for(300ms);  // the watcher has read what the folder holds
    ASSERT_TRUE(start_watcher(manager, db, *between, sink, kFast));
    testkit::append_text(file, "\n\n" + testkit::hand_text(n + 100, n));
    ASSERT_TRUE(start_watcher(manager, db, config, sink, kFast));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(hands(), 0) << (between == &off ? "watcher off" : "another folder");
    stop_watcher(manager);
    ++n;
  }
}

TEST(WatcherFolderList, TellsWhatIsNotAsTheFolderHeldIt) {
  testkit::TempDir dir;
  const fs::path folder = dir.path().string() + "/";  // written with a final slash, as a setting may be
  for (const char* name : {"day/a.txt", "day/b.txt", "day!x.txt", "day2/c.txt", "notes"}) {
    testkit::write_text(dir / name, "x");
  }
  FolderList held = FolderList::read(folder);
  EXPECT_EQ(held.size(), 4u);
  EXPECT_GT(held.bytes(), 0u);
  EXPECT_TRUE(held.not_held(FolderList::read(folder), folder).empty());

  // What the list no longer holds, and what it holds otherwise now, is new.
  held.forget(folder, dir / "day");  // a folder removed: all below it, no neighbour
  testkit::append_text(dir / "day2" / "c.txt", "y");
  testkit::write_text(dir / "e.txt", "x");
  const std::vector<fs::path> expected{folder / "day/a.txt", folder / "day/b.txt", folder / "day2/c.txt",
                                       folder / "e.txt"};
  EXPECT_EQ(held.not_held(FolderList::read(folder), folder), expected);

  // Noted as they are now (one gone, one outside the folder): only what is gone is new again.
  fs::remove(dir / "day" / "b.txt");
  held.note(folder, {dir / "e.txt", dir / "day2" / "c.txt", dir / "day" / "a.txt", dir / "day" / "b.txt",
                     dir.path().parent_path() / "elsewhere.txt"});
  EXPECT_TRUE(held.not_held(FolderList::read(folder), folder).empty());
  held.forget(folder, dir / "e.txt");
  EXPECT_EQ(held.not_held(FolderList::read(folder), folder), std::vector<fs::path>{folder / "e.txt"});
  EXPECT_EQ(held.size(), 3u);
}
