#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <utility>

#include <fmt/format.h>

#include "db/import_log.hpp"
#include "ingest/ingest_file.hpp"
#include "testkit.hpp"

using namespace chiplore;
using namespace chiplore::ingest;
using testkit::hand_text;

namespace {

class IngestFile : public ::testing::Test {
 protected:
  testkit::TempDir dir;
  db::Database db = testkit::open_test_database(dir.path());
  models::AppConfig config = [] {
    models::AppConfig c;
    c.hero_name = "  Hero ";
    return c;
  }();
  ReadRetry fast{5, std::chrono::milliseconds(1)};

  models::ImportSummary ingest(const std::filesystem::path& p, ImportFileKind kind = ImportFileKind::HandHistory) {
    return ingest_file(db, config, p, kind, fast);
  }
};

}  // namespace

TEST_F(IngestFile, FailingHandCostsOnlyThatHand) {
  const auto file = dir / "hh" / "HH20240105 T1.TXT";
  testkit::write_text(file, "\xEF\xBB\xBF" + hand_text(101) + "\n\n" + testkit::broken_hand_text(102) + "\n\n" +
                                hand_text(103) + "\n");
  auto s = ingest(file);
  const std::string message = "hand parse failed: Hand history missing header line";
  EXPECT_EQ(s, (models::ImportSummary{1, 1, 2, 0, {message}}));
  EXPECT_EQ(testkit::count_rows(db, "hands"), 2);
  EXPECT_EQ(testkit::ledger_status(db, file), "partial");
  EXPECT_EQ(testkit::ledger_error(db, file), message);
  auto events = testkit::import_events(db);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].status, "error");
  EXPECT_EQ(events[0].message, message);
  EXPECT_EQ(events[1].message, "imported 2 hands");
  EXPECT_EQ(events[1].kind, "hand_history");

  // Again, unchanged: nothing is written, and only the failure is left.
  s = ingest(file);
  EXPECT_EQ(s, (models::ImportSummary{1, 0, 0, 0, {message}}));
  EXPECT_EQ(testkit::ledger_status(db, file), "error");
  EXPECT_EQ(testkit::import_events(db).size(), 3u);
}

TEST_F(IngestFile, UnchangedFileStoresNothing) {
  const auto file = dir / "hh" / "a.txt";
  testkit::write_text(file, hand_text(1) + "\n\n" + hand_text(2));
  EXPECT_EQ(ingest(file).hands_imported, 2u);
  const auto events_before = testkit::import_events(db).size();
  EXPECT_EQ(ingest(file), (models::ImportSummary{1, 0, 0, 0, {}}));
  EXPECT_EQ(testkit::ledger_status(db, file), "ok");
  EXPECT_EQ(testkit::import_events(db).size(), events_before);
  // CR before LF is dropped, so the same hands saved with CRLF are the same blocks;
  // a blank line before the first hand changes that block's text and hash.
  testkit::write_text(file, hand_text(1) + "\r\n\r\n" + hand_text(2));
  EXPECT_EQ(ingest(file).hands_imported, 0u);
  testkit::write_text(file, "\n" + hand_text(1) + "\n\n" + hand_text(2));
  EXPECT_EQ(ingest(file).hands_imported, 1u);
}

TEST_F(IngestFile, RepeatedHandInOneFileKeepsItsLastText) {
  const auto file = dir / "hh" / "twice.txt";
  testkit::write_text(file, hand_text(7, 1, "2024/01/05 09:00:00") + "\n\n" + hand_text(7, 1, "2024/01/05 10:00:00"));
  auto played_at = [&] {
    auto guard = db::lock_connection(db);
    return *guard->query_value<std::string>("SELECT played_at FROM hands WHERE hand_id = '7'");
  };
  for (int run = 0; run < 3; ++run) {
    ingest(file);
    EXPECT_EQ(played_at(), "2024-01-05T15:00:00+00:00") << run;
  }
}

TEST_F(IngestFile, SkippingStoredHandsChangesNothingStoreHandsWouldDo) {
  // Hand 7 is stored; then a file holds first a block whose header line comes
  // late (after an unreadable first line) naming hand 7 with another time,
  // then hand 7's stored text again. Both are written, in file order, so the
  // stored text is the second one, as without any skipping.
  const auto once = dir / "hh" / "once.txt";
  testkit::write_text(once, hand_text(7, 1));
  ASSERT_EQ(ingest(once).hands_imported, 1u);
  const auto file = dir / "hh" / "late.txt";
  testkit::write_text(file, "PokerStars Hand #5: draft\n " + hand_text(7, 1, "2024/01/05 11:00:00") + "\n\n" +
                                hand_text(7, 1));
  EXPECT_EQ(ingest(file), (models::ImportSummary{1, 1, 2, 0, {}}));
  auto guard = db::lock_connection(db);
  EXPECT_EQ(*guard->query_value<std::string>("SELECT played_at FROM hands WHERE hand_id = '7'"),
            "2024-01-05T14:15:07+00:00");
}

TEST_F(IngestFile, ABatchThatFailsLeavesTheBatchesBeforeItStoredAndCounted) {
  // The last hand is refused by the database, so the second batch fails.
  const long long count = static_cast<long long>(kHandsPerBatch) + 5;
  std::string text;
  for (long long n = 1; n <= count; ++n) text += hand_text(n, 1 + n % 3) + "\n\n";
  const auto file = dir / "hh" / "long.txt";
  testkit::write_text(file, text);
  {
    auto guard = db::lock_connection(db);
    ASSERT_TRUE(guard->execute_batch(fmt::format("CREATE TEMP TRIGGER refuse BEFORE INSERT ON hands "
                                                 "WHEN NEW.hand_id = '{}' BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                                                 count)));
  }
  const auto s = ingest(file);
  EXPECT_EQ(s, (models::ImportSummary{1, 1, static_cast<std::uint32_t>(kHandsPerBatch), 0, {file.string() + ": refused"}}));
  EXPECT_EQ(testkit::count_rows(db, "hands"), static_cast<std::int64_t>(kHandsPerBatch));
  EXPECT_EQ(testkit::ledger_status(db, file), "partial");
  EXPECT_EQ(testkit::ledger_error(db, file), "refused");
  const auto events = testkit::import_events(db);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].status, "ok");
  EXPECT_EQ(events[0].message, fmt::format("imported {} hands", kHandsPerBatch));
  EXPECT_EQ(events[1].status, "error");
  EXPECT_EQ(events[1].message, "refused");

  // Once the database takes them, the rest follows and the stored ones are skipped.
  {
    auto guard = db::lock_connection(db);
    ASSERT_TRUE(guard->execute_batch("DROP TRIGGER refuse;"));
  }
  EXPECT_EQ(ingest(file), (models::ImportSummary{1, 1, 5, 0, {}}));
  EXPECT_EQ(testkit::count_rows(db, "hands"), count);
}

TEST_F(IngestFile, FileStillBeingWritten) {
  const auto file = dir / "hh" / "live.txt";
  const std::string second = hand_text(2);
  testkit::write_text(file, hand_text(1) + "\n\n" + second.substr(0, second.find("*** HOLE CARDS ***")));
  auto first_pass = ingest(file);
  EXPECT_EQ(first_pass.hands_imported, 2u);  // the cut hand still has its header and seats
  testkit::append_text(file, second.substr(second.find("*** HOLE CARDS ***")) + "\n\n" + hand_text(3));
  auto second_pass = ingest(file);
  EXPECT_EQ(second_pass.hands_imported, 2u);  // the completed hand and the new one
  EXPECT_EQ(testkit::count_rows(db, "hands"), 3);
}

TEST_F(IngestFile, WholeFileFailures) {
  struct Case {
    const char* name;
    std::string text;  // empty name of file: not written
    ImportFileKind kind;
    std::string hero;
    std::string message;
  };
  const Case cases[] = {
      {"no_hands.txt", "hello\n", ImportFileKind::HandHistory, "Hero", "no PokerStars hand blocks found"},
      {"empty.txt", "", ImportFileKind::HandHistory, "Hero", "no PokerStars hand blocks found"},
      {"summary.txt", testkit::summary_text(5, 12), ImportFileKind::TournamentSummary, " ",
       "set the PokerStars player name before importing summaries"},
      {"latin1.txt", "PokerStars Hand #1: caf\xE9\n", ImportFileKind::HandHistory, "Hero",
       "stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    const auto file = dir / "in" / c.name;
    testkit::write_text(file, c.text);
    config.hero_name = c.hero;
    auto s = ingest(file, c.kind);
    const std::string path = file.string();
    EXPECT_EQ(s, (models::ImportSummary{1, 0, 0, 0, {path + ": " + c.message}})) << c.name;
    EXPECT_EQ(testkit::ledger_status(db, file), "error") << c.name;
    EXPECT_EQ(testkit::import_events(db).back().message, c.message) << c.name;
    EXPECT_EQ(testkit::import_events(db).back().kind, kind_text(c.kind)) << c.name;
  }

  // A file that cannot be read at all: tried five times, then the system's message.
  const auto missing = dir / "in" / "gone.txt";
  const auto start = std::chrono::steady_clock::now();
  auto s = ingest_file(db, config, missing, ImportFileKind::HandHistory, {5, std::chrono::milliseconds(20)});
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  ASSERT_EQ(s.errors.size(), 1u);
  EXPECT_EQ(s.errors[0], missing.string() + ": No such file or directory");
  // Its row says so, with a size and time no file on disk has, so a rescan takes it again.
  EXPECT_EQ(testkit::ledger_status(db, missing), "error");
  EXPECT_EQ(testkit::ledger_error(db, missing), "No such file or directory");
  EXPECT_EQ(testkit::ledger_stamp(db, missing), (FileStamp{0, 0}));

  // Not a ".txt" file: seen, nothing written.
  const auto log = dir / "in" / "x.log";
  testkit::write_text(log, hand_text(9));
  EXPECT_EQ(ingest(log), (models::ImportSummary{1, 0, 0, 0, {}}));
  EXPECT_EQ(ingest(dir / "in" / ".txt"), (models::ImportSummary{1, 0, 0, 0, {}}));
}

// The hand folder goes away (removed, or unmounted) after the file was read,
// while its hands are being stored.
TEST_F(IngestFile, AFileWhoseFolderGoesMidImportIsNamedAndKeepsItsLedgerRow) {
  enum class Gone { removed, unmounted };
  for (const Gone how : {Gone::removed, Gone::unmounted}) {
    const auto source = dir / (how == Gone::removed ? "removed" : "source");
    const auto folder = how == Gone::removed ? source : dir / "mounted";
    std::string text;
    for (long long n = 1; n <= 5; ++n) text += hand_text(n * 10 + static_cast<long long>(how)) + "\n\n";
    testkit::write_text(source / "hh.txt", text);
    std::optional<testkit::Mount> mount;
    if (how == Gone::unmounted) {
      std::filesystem::create_directories(folder);
      mount.emplace(testkit::Mount::bind(source, folder));
      if (!mount->mounted()) {
        std::cout << "[ SKIPPED  ] the unmounted case: cannot mount here (" << mount->why_not() << ")\n";
        continue;
      }
    }
    const auto file = folder / "hh.txt";
    const FileStamp as_written = current_stamp(file).value();
    const Batching batching{2, [&, done = false]() mutable {
                              if (std::exchange(done, true)) return;
                              if (how == Gone::removed) std::filesystem::remove_all(folder);
                              else mount.reset();
                            }};
    const auto hands_before = testkit::count_rows(db, "hands");
    const auto s = ingest_file(db, config, file, ImportFileKind::HandHistory, fast, batching);
    EXPECT_EQ(testkit::count_rows(db, "hands"), hands_before + 5);
    // Every hand was read, so every hand is stored; the row keeps the file as it was read.
    EXPECT_EQ(s, (models::ImportSummary{1, 1, 5, 0, {file.string() + ": No such file or directory"}}));
    EXPECT_EQ(testkit::ledger_status(db, file), "ok");
    EXPECT_EQ(testkit::ledger_stamp(db, file), as_written);
    EXPECT_TRUE(db::unfinished_ledger_paths(db).value().empty());
  }
}

// Killed between two batches of a file: its row is left "importing", and the
// next import of the file (the watcher's, after the restart) finishes it.
TEST_F(IngestFile, AFileCutShortByACrashIsUnfinishedUntilItsNextImport) {
  constexpr long long kHands = 10;
  std::string text;
  for (long long n = 1; n <= kHands; ++n) text += hand_text(n) + "\n\n";
  const auto file = dir / "hh" / "long.txt";
  testkit::write_text(file, text);
  const auto db_path = dir / "crashed" / "chiplore.sqlite3";
  EXPECT_EXIT(
      {
        auto own = db::open_database(db_path);  // a connection of the child's own
        if (!own) std::_Exit(2);
        int commits = 0;
        (void)ingest_file(*own, config, file, ImportFileKind::HandHistory, fast,
                          {3, [&] {
                             if (++commits == 2) ::raise(SIGKILL);
                           }});
        std::_Exit(3);
      },
      ::testing::KilledBySignal(SIGKILL), "");

  auto after = db::open_database(db_path);
  ASSERT_TRUE(after) << after.error().chain();
  EXPECT_EQ(testkit::count_rows(*after, "hands"), 6);
  EXPECT_EQ(testkit::ledger_status(*after, file), "importing");
  EXPECT_EQ(db::unfinished_ledger_paths(*after).value(), std::vector<std::filesystem::path>{file});

  EXPECT_EQ(ingest_file(*after, config, file, ImportFileKind::HandHistory, fast, {3, {}}),
            (models::ImportSummary{1, 1, kHands - 6, 0, {}}));
  EXPECT_EQ(testkit::count_rows(*after, "hands"), kHands);
  {
    auto guard = db::lock_connection(*after);
    EXPECT_EQ(guard->query_value<std::int64_t>("SELECT COUNT(DISTINCT hand_id) FROM hands").value(), kHands);
  }
  EXPECT_EQ(testkit::ledger_status(*after, file), "ok");
  EXPECT_EQ(testkit::ledger_stamp(*after, file), current_stamp(file).value());
  EXPECT_TRUE(db::unfinished_ledger_paths(*after).value().empty());
  EXPECT_EQ(testkit::import_events(*after).back().message, fmt::format("imported {} hands", kHands - 6));
}

TEST_F(IngestFile, SummaryFileStoresEntries) {
  const auto file = dir / "ts" / "TS20240115 T5.txt";
  testkit::write_text(file, testkit::summary_text(5, 12));
  auto s = ingest(file, ImportFileKind::TournamentSummary);
  EXPECT_EQ(s, (models::ImportSummary{1, 1, 0, 1, {}}));
  EXPECT_EQ(testkit::import_events(db).back().message, "imported or updated 1 tournament entries");
  EXPECT_EQ(testkit::ledger_status(db, file), "ok");
  EXPECT_EQ(ingest(file, ImportFileKind::TournamentSummary), (models::ImportSummary{1, 0, 0, 0, {}}));
}
