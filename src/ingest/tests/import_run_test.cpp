/*
 * Runs whole imports against a test database and checks the events, progress, ledger rows and
 * stored counts they leave, through success, refusal, cancel, and lack of disk or memory. Where
 * start_import succeeds, the work goes on in a thread held by the state, so a test joins that
 * worker before it reads final results. Two tests call run_import_loop directly on their own
 * thread, with their own cancel flag and sink. The fixture gives each test fresh folders, a
 * database and a state. A sink that blocks inside a chosen event lets a test act at a known point
 * of a run.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <optional>
#include <stdexcept>

#include "db/config_store.hpp"
#include "ingest/import_run.hpp"
#include "testkit.hpp"

using namespace chiplore;
using namespace chiplore::ingest;
namespace fs = std::filesystem;

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer's operator new ends the process where an allocation fails,
// while its malloc gives null (allocator_may_return_null): here new throws
// on null as the standard library's does, so the import's own handling of a
// file too large for memory runs under the sanitizer too.
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // free is what this new pairs with
// Asks malloc for one byte when the size is 0, because malloc(0) may return null by itself; null
// here then means only that memory ran out.
void* operator new(std::size_t size) {
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
// The deletes are replaced along with the news, sized and array forms too, so that memory taken
// from malloc above goes back through free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif

namespace {

// Holds the worker inside its n-th event until released; records like RecordingSink.
class GateSink : public testkit::RecordingSink {
 public:
  // Events count from 1. If the run has fewer than hold_at events nothing is held, and wait_held()
  // would block for good.
  explicit GateSink(std::size_t hold_at) : hold_at_(hold_at) {}
  Result<void> emit(std::string_view event, std::string_view payload) override {
    // Records before it blocks, so a held event is already in names() and events() while the test
    // looks at them.
    auto r = RecordingSink::emit(event, payload);
    std::unique_lock lock(mutex_);
    // The count equals hold_at_ once, so later events pass without waiting.
    if (++seen_ == hold_at_) {
      held_ = true;
      cv_.notify_all();
      // The wait gives up the mutex, which wait_held() and release() need. The predicate covers
      // spurious wakeups and a release that came before the hold.
      cv_.wait(lock, [&] { return released_; });
    }
    return r;
  }
  // Returns at once if the worker is already held, since held_ stays set; it does not matter which
  // thread gets there first.
  void wait_held() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return held_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::size_t hold_at_, seen_ = 0;
  // Both flags go from false to true and are not reset, so one sink can hold one run once.
  bool held_ = false, released_ = false;
};

// A missing key gives a shared default value, so a check can chain a call without testing a
// pointer. Otherwise the result comes from the object passed in, which has to outlive it.
const json::Value& at(const json::Value& object, std::string_view key) {
  static const json::Value none;
  const json::Value* v = object.find(key);
  return v ? *v : none;
}

// Player "Hero" with these two folders, the watcher off.
void store_folders(const db::Database& db, const fs::path& hh, const fs::path& ts) {
  models::AppConfig config;
  config.hero_name = "Hero";
  config.hand_history_dir = hh.string();
  config.tournament_summary_dir = ts.string();
  config.watcher_enabled = false;
  // ASSERT_TRUE returns from the function it stands in, which is why this helper returns void; a
  // failure here does not by itself end the calling test.
  ASSERT_TRUE(db::save_config_row(db, config));
}

class ImportRun : public ::testing::Test {
 protected:
  void SetUp() override {
    hh = dir / "hh";
    ts = dir / "ts";
    // The fixture's files are chosen for their totals: this one gives two hands, the next gives an
    // error, the last gives one summary.
    testkit::write_text(hh / "HH20240105 T1.txt", testkit::hand_text(1, 1) + "\n\n" + testkit::hand_text(2, 1));
    testkit::write_text(hh / "HH20240106 T2.txt", "no hands in here\n");
    testkit::write_text(ts / "TS20240107 T1.txt", testkit::summary_text(1, 12));
    store_folders(db, hh, ts);
  }

  // Declared before db, whose initializer uses it. Members are destroyed in reverse order, so the
  // database object goes before its folder.
  testkit::TempDir dir;
  fs::path hh, ts;
  db::Database db = testkit::open_test_database(dir.path());
  ImportState state = new_import_state();
  models::ImportOptions all{"all", std::nullopt, std::nullopt, std::nullopt};
};

}  // namespace

TEST_F(ImportRun, ThreeFilesWithAFailureInTheMiddle) {
  auto sink = std::make_shared<testkit::RecordingSink>();
  auto estimate = start_import(state, db, sink, all);
  ASSERT_TRUE(estimate) << estimate.error().message();
  EXPECT_EQ(estimate->eligible_files, 3u);
  // Nothing is read before the join: the worker may still be emitting until then.
  state.worker->join();

  const auto events = sink->events();
  std::vector<std::string> names;
  for (const auto& e : events) names.push_back(e.first);
  // One progress at the start, two for each of the three files and one at the end: 1 + 2 * 3 + 1 =
  // 8.
  std::vector<std::string> expected(8, "import-progress");
  expected.push_back("data-updated");
  ASSERT_EQ(names, expected);

  // Each progress in order: running, path, processed count.
  struct Step {
    bool running;
    bool has_path;
    unsigned processed;
  };
  // Each file shows its path twice, first with the count before it and then with itself counted.
  // The failing second file takes the count from 1 to 2 like the others.
  const Step steps[] = {{true, false, 0}, {true, true, 0}, {true, true, 1}, {true, true, 1},
                        {true, true, 2},  {true, true, 2}, {true, true, 3}, {false, false, 3}};
  for (std::size_t i = 0; i < 8; ++i) {
    auto p = json::parse(events[i].second);
    ASSERT_TRUE(p);
    EXPECT_EQ(at(*p, "running").as_bool(), steps[i].running) << i;
    EXPECT_EQ(!at(*p, "currentPath").is_null(), steps[i].has_path) << i;
    EXPECT_EQ(at(*p, "filesProcessed").as_unsigned(), steps[i].processed) << i;
    EXPECT_EQ(at(*p, "filesTotal").as_unsigned(), 3u) << i;
  }
  const std::string failed = (hh / "HH20240106 T2.txt").string() + ": no PokerStars hand blocks found";
  // Three files seen, two that stored something, two hands, one summary and the one error, which
  // does not stop the run.
  const models::ImportSummary total{3, 2, 2, 1, {failed}};
  EXPECT_EQ(events.back().second, json::to_text(total));
  const auto finished = get_import_progress(state);
  EXPECT_FALSE(finished.running);
  EXPECT_FALSE(finished.cancelled);
  EXPECT_TRUE(finished.finished_at);
  EXPECT_EQ(finished.summary, total);
  EXPECT_EQ(finished.estimate, *estimate);
  EXPECT_FALSE(state.running->load());

  // Again over the unchanged folders: nothing new is stored.
  auto again_sink = std::make_shared<testkit::RecordingSink>();
  ASSERT_TRUE(start_import(state, db, again_sink, all));
  state.worker->join();
  // The file without hands is tried again and reported again, though the counts of stored things
  // are zero. The extra parentheses keep the macro from splitting the braces at their commas.
  EXPECT_EQ(get_import_progress(state).summary, (models::ImportSummary{3, 0, 0, 0, {failed}}));
}

TEST_F(ImportRun, SecondStartRefusedWhileRunning) {
  auto sink = std::make_shared<GateSink>(2);  // holds the worker at its first progress
  ASSERT_TRUE(start_import(state, db, sink, all));
  sink->wait_held();
  // The worker is blocked inside emit, so the first run is certain to be unfinished here.
  auto second = start_import(state, db, std::make_shared<testkit::RecordingSink>(), all);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message(), "an import is already running");
  EXPECT_TRUE(get_import_progress(state).running);
  sink->release();
  state.worker->join();
  EXPECT_TRUE(start_import(state, db, std::make_shared<testkit::RecordingSink>(), all));
  state.worker->join();
}

TEST_F(ImportRun, CancelBetweenFiles) {
  // Event 1 is the start, event 2 names the first file, event 3 counts it as processed.
  auto sink = std::make_shared<GateSink>(3);  // holds the worker after the first file
  ASSERT_TRUE(start_import(state, db, sink, all));
  sink->wait_held();
  // Cancelled before the release; the other way round, the worker could begin the second file
  // first.
  EXPECT_TRUE(cancel_import(state));
  sink->release();
  state.worker->join();
  const auto finished = get_import_progress(state);
  EXPECT_TRUE(finished.cancelled);
  EXPECT_EQ(finished.files_processed, 1u);
  EXPECT_EQ(finished.summary.files_seen, 1u);
  EXPECT_EQ(sink->names().size(), 6u);  // start, 2 for the file, cancelled, finished, data-updated
  EXPECT_EQ(sink->names().back(), "data-updated");
  // A later start clears the cancel and runs every file.
  ASSERT_TRUE(start_import(state, db, std::make_shared<testkit::RecordingSink>(), all));
  state.worker->join();
  EXPECT_EQ(get_import_progress(state).files_processed, 3u);
  EXPECT_FALSE(get_import_progress(state).cancelled);
}

TEST_F(ImportRun, FailedStartsLeaveTheFlagFree) {
  models::AppConfig config;
  // A name of only blanks counts as no name, and the start is refused before any event is sent.
  config.hero_name = " ";
  config.hand_history_dir = hh.string();
  config.tournament_summary_dir = ts.string();
  ASSERT_TRUE(db::save_config_row(db, config));
  auto sink = std::make_shared<testkit::RecordingSink>();
  auto r = start_import(state, db, sink, all);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "enter your PokerStars player name before processing files");
  EXPECT_FALSE(state.running->load());
  EXPECT_TRUE(sink->events().empty());

  // A failure that escapes the run still frees the flag and finishes the progress.
  config.hero_name = "Hero";
  ASSERT_TRUE(db::save_config_row(db, config));
  class ThrowingSink : public EventSink {
   public:
    Result<void> emit(std::string_view, std::string_view) override {
      // The first event passes and the second throws, after the run has begun. An exception that
      // left the thread's function would end the whole process, so reaching the checks after the
      // join shows that it was caught.
      if (++calls_ > 1) throw std::runtime_error("page went away");
      return {};
    }

   private:
    int calls_ = 0;
  };
  ASSERT_TRUE(start_import(state, db, std::make_shared<ThrowingSink>(), all));
  state.worker->join();
  EXPECT_FALSE(state.running->load());
  const auto finished = get_import_progress(state);
  EXPECT_FALSE(finished.running);
  ASSERT_FALSE(finished.summary.errors.empty());
  EXPECT_EQ(finished.summary.errors.back(), "import stopped: page went away");
  // Starting once more proves that the flag was freed in practice and that the state can still be
  // used.
  EXPECT_TRUE(start_import(state, db, std::make_shared<testkit::RecordingSink>(), all));
  state.worker->join();
}

TEST_F(ImportRun, AFullDiskOrDatabaseStopsTheRunAndKeepsWhatWasCommitted) {
  // Two ways to run out of room: a small file system filled to the brim, and
  // SQLite's page limit, which needs no mount.
  enum class Room { small_file_system, page_limit };
  for (const Room room : {Room::small_file_system, Room::page_limit}) {
    SCOPED_TRACE(room == Room::small_file_system ? "a full file system" : "a page limit");
    testkit::TempDir place;
    // The text files stay outside the small mount, so new ones can still be written when it is
    // full; only the database runs out of room.
    const fs::path folder_hh = place / "hh", folder_ts = place / "ts";
    testkit::write_text(folder_hh / "HH20240105 T1.txt", testkit::hand_text(1, 1) + "\n\n" + testkit::hand_text(2, 1));
    testkit::write_text(folder_ts / "TS20240107 T1.txt", testkit::summary_text(1, 12));
    std::optional<testkit::Mount> mount;  // outlives the database on it
    fs::path data = place.path();
    if (room == Room::small_file_system) {
      fs::create_directories(place / "small");
      // 8u << 20 bytes is 8 MiB.
      auto made = testkit::Mount::small_file_system(place / "small", 8u << 20);
      if (!made.mounted()) {
        std::printf("no small file system here (%s): the page limit stands in\n", made.why_not().c_str());
        // Skips this kind of room only; the page limit is still tried.
        continue;
      }
      mount.emplace(std::move(made));
      data = place / "small";
    }
    db::Database store = testkit::open_test_database(data);
    store_folders(store, folder_hh, folder_ts);
    ImportState run = new_import_state();
    ASSERT_TRUE(start_import(run, store, std::make_shared<testkit::RecordingSink>(), all));
    run.worker->join();
    // The two committed hands are the baseline that has to survive the failed run below.
    ASSERT_EQ(testkit::count_rows(store, "hands"), 2);

    // New files, first in path order; then no room is left.
    std::string many;
    for (long long n = 3; n < 203; ++n) many += testkit::hand_text(n, 3) + "\n\n";  // more than any free room
    testkit::write_text(folder_hh / "HH20240101 T3.txt", many);
    testkit::write_text(folder_hh / "HH20240102 T4.txt", testkit::hand_text(205, 4));
    testkit::write_text(folder_hh / "HH20240103 T5.txt", testkit::hand_text(206, 5));
    const std::int64_t events_before = testkit::count_rows(store, "import_events");
    if (room == Room::small_file_system) {
      std::ofstream filler(data / "filler", std::ios::binary);
      // Blocks of 64 KiB, each flushed so that a full disk shows in the stream's state and ends
      // the loop instead of staying hidden in a buffer.
      const std::string block(1 << 16, 'f');
      while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
    } else {
      // The lock ends with this branch, before the import needs the connection. The page limit
      // belongs to a connection, so it is set on the one the import uses; SQLite does not take it
      // below the current size, so asking for 1 stops growth.
      auto guard = db::lock_connection(store);
      ASSERT_TRUE(guard);
      ASSERT_TRUE(guard->execute_batch("PRAGMA max_page_count = 1;"));  // no more than it has now
    }
    auto sink = std::make_shared<testkit::RecordingSink>();
    ASSERT_TRUE(start_import(run, store, sink, all));
    run.worker->join();

    const auto finished = get_import_progress(run);
    EXPECT_FALSE(finished.running);
    // The three new files and the two from the first run.
    EXPECT_EQ(finished.files_total, 5u);
    EXPECT_EQ(finished.files_processed, 1u);  // the other files are not tried
    ASSERT_EQ(finished.summary.errors.size(), 1u);
    EXPECT_EQ(finished.summary.errors[0], (folder_hh / "HH20240101 T3.txt").string() + ": database or disk is full");
    // Whether the error's own event could be stored depends on the room left, so one more row or
    // none is accepted.
    EXPECT_LE(testkit::count_rows(store, "import_events"), events_before + 1);
    EXPECT_EQ(testkit::count_rows(store, "hands"), 2);  // what was committed stays
    EXPECT_EQ(sink->events().back().first, "data-updated");
    EXPECT_FALSE(run.running->load());
  }
}

TEST_F(ImportRun, AFileThatDoesNotFitInMemoryFailsAloneAndTheRunGoesOn) {
  // A sparse file of 4 GiB, first in path order, under an address-space
  // limit of 512 MiB more than the process holds now: its text cannot be
  // allocated, and the files after it are imported as ever.
  const fs::path big = hh / "HH20240101 big.txt";
  {
    // The stream is a temporary, closed at the end of this statement, so the header is on disk
    // before the file is extended.
    std::ofstream(big, std::ios::binary) << "PokerStars Hand #1: ";
    std::error_code ec;
    fs::resize_file(big, std::uintmax_t{4} << 30, ec);
    if (ec) GTEST_SKIP() << "no sparse file of 4 GiB here: " << ec.message();
  }
  auto config = db::load_config(db);
  ASSERT_TRUE(config);
  auto plan = plan_import(*config, all);
  ASSERT_TRUE(plan);
  // The fixture's three files and the big one.
  ASSERT_EQ(plan->files.size(), 4u);

  long pages = 0;
  {
    std::ifstream statm("/proc/self/statm");
    // The first number in statm is the process's whole address space, in pages.
    ASSERT_TRUE(statm >> pages);
  }
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &before), 0);
  // With 51200 pages of 4096 bytes the process holds 200 MiB, and the limit becomes 712 MiB, far
  // below the 4 GiB of text.
  const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{512} << 20);
  if (before.rlim_max != RLIM_INFINITY && before.rlim_max < limit) GTEST_SKIP() << "the address space is limited already";
  // Only the soft limit is lowered. The hard one stays, or the old soft limit could not be put
  // back afterwards.
  const rlimit room{limit, before.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &room), 0);
  std::atomic<bool> cancel{false};
  testkit::RecordingSink sink;
  // Runs on this thread, with no progress cell and a single read attempt, so the failure is not
  // retried.
  const auto total = run_import_loop(db, *config, plan->files, cancel, nullptr, sink, {}, {1, std::chrono::milliseconds(1)});
  // Restored before any check on the results, because the limit holds for the whole process and a
  // failed ASSERT would leave it in force.
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &before), 0);

  const std::string message = "not enough memory to import this file";
  EXPECT_EQ(total.files_seen, 4u);
  EXPECT_EQ(total.hands_imported, 2u);
  EXPECT_EQ(total.summaries_imported, 1u);
  ASSERT_FALSE(total.errors.empty());
  EXPECT_EQ(total.errors[0], big.string() + ": " + message);
  EXPECT_EQ(testkit::ledger_status(db, big), "error");
  const auto events = testkit::import_events(db);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].kind, "hand_history");
  EXPECT_EQ(events[0].status, "error");
  EXPECT_EQ(events[0].message, message);
  EXPECT_EQ(testkit::count_rows(db, "hands"), 2);
}

TEST_F(ImportRun, AWorkerThatCannotStartLeavesTheProgressAsItWas) {
  // In this style the child runs the test binary afresh up to the death statement, so it has its
  // own fixture and folder, and the limit it sets does not touch the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each path ends in _Exit: 2 when the setup fails, 1 when the progress was not kept, 0 when it
  // was.
  auto start_without_room = [&] {
    models::ImportProgress earlier;
    earlier.started_at = "2024-01-01T00:00:00Z";
    earlier.finished_at = "2024-01-01T00:01:00Z";
    earlier.files_total = 7;
    earlier.files_processed = 7;
    set_import_progress(state, earlier);
    auto sink = std::make_shared<testkit::RecordingSink>();
    // No room for a thread's stack: 2 MiB more than the process holds now.
    long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) std::_Exit(2);
    std::fclose(statm);
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (2u << 20);
    const rlimit room{limit, limit};
    if (::setrlimit(RLIMIT_AS, &room) != 0) std::_Exit(2);
    auto started = start_import(state, db, sink, all);
    // The order matters: started.error() is read only after !started, and back() only after the
    // events are known not to be empty. The last event must carry the earlier progress, so that
    // listeners see it restored as well.
    const bool kept = get_import_progress(state) == earlier && !state.running->load() && !started &&
                      started.error().message().starts_with("failed to start the import: ") &&
                      !sink->events().empty() && sink->events().back().second == json::to_text(earlier);
    // On a mismatch the actual progress goes to stderr, where it fails the pattern and appears in
    // the test's output.
    std::fprintf(stderr, "%s", kept ? "kept" : json::to_text(get_import_progress(state)).c_str());
    std::error_code ec;
    fs::remove_all(dir.path(), ec);  // this run's own folder: no destructor runs after _Exit
    std::_Exit(kept ? 0 : 1);
  };
  EXPECT_EXIT(start_without_room(), ::testing::ExitedWithCode(0), "^kept$");
}

TEST_F(ImportRun, CancelBeforeTheFirstFileTouchesNothing) {
  auto config = db::load_config(db);
  ASSERT_TRUE(config);
  auto plan = plan_import(*config, all);
  ASSERT_TRUE(plan);
  // Set before the loop begins, so no file is opened for import.
  std::atomic<bool> cancel{true};
  ProgressCell cell;
  testkit::RecordingSink sink;
  models::ImportProgress first;
  first.running = true;
  const auto total = run_import_loop(db, *config, plan->files, cancel, &cell, sink, first);
  EXPECT_EQ(total, models::ImportSummary{});
  // The loop still sends one progress, which reports the cancel; data-updated is not among its
  // events.
  ASSERT_EQ(sink.names(), std::vector<std::string>{"import-progress"});
  EXPECT_TRUE(cell.get().cancelled);
  EXPECT_EQ(cell.get().files_processed, 0u);
  EXPECT_EQ(cell.get().files_total, 3u);
  // Not even a ledger row is written for the files that were planned.
  EXPECT_EQ(testkit::count_rows(db, "file_imports"), 0);
}
