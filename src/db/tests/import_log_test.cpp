/*
 * Checks the three records kept about imports: events, app logs and the ledger of files in
 * file_imports. Events and logs are trimmed to a fixed number of rows as new ones are added, and
 * are listed newest first. The ledger holds one row per path, whose status moves between
 * unfinished and final as a file is queued, imported or forgotten. The functions under test take
 * the Database, while direct SQL goes through a guard from lock_connection, so guards are confined
 * to blocks where another call follows.
 */
#include "db/import_log.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "support/temp_dir.hpp"

namespace chiplore::db {
namespace {

class ImportLog : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_database(dir_ / "chiplore.sqlite3");
    ASSERT_TRUE(opened) << opened.error().chain();
    db_.emplace(std::move(*opened));
  }
  // Takes the lock for the length of the query, so the tests call it while they hold no guard
  // themselves.
  std::int64_t count(const char* sql) {
    auto guard = lock_connection(*db_);
    return guard->query_value<std::int64_t>(sql).value().value();
  }
  // Declared before db_ because members are destroyed in reverse order: the database is let go
  // before the folder that holds it.
  testing::TempDir dir_;
  // Empty until SetUp has opened the database, since opening can fail.
  std::optional<Database> db_;
};

TEST_F(ImportLog, EventsKeepTheNewest500AndNeverReuseIds) {
  for (int i = 1; i <= 501; ++i) {
    ASSERT_TRUE(add_import_event(*db_, "hand_history", "/hh/" + std::to_string(i) + ".txt", "ok", "imported"));
  }
  // The 501st event pushes out the oldest, id 1, so ids 2 to 501 remain.
  EXPECT_EQ(count("SELECT COUNT(*) FROM import_events"), 500);
  EXPECT_EQ(count("SELECT MIN(id) FROM import_events"), 2);

  // This event gets id 502. After the table is emptied the next one must get 503; numbering taken
  // from the rows present would start again at 1.
  ASSERT_TRUE(add_import_event(*db_, "watcher", "<watcher>", "error", "lost the watch"));
  {
    auto guard = lock_connection(*db_);
    ASSERT_TRUE(guard->execute_batch("DELETE FROM import_events"));
  }
  ASSERT_TRUE(add_import_event(*db_, "adjustment", "123:2", "ok", "updated tournament"));
  auto events = list_import_events(*db_, 100);
  ASSERT_TRUE(events);
  ASSERT_EQ(events->size(), 1u);
  EXPECT_EQ((*events)[0].id, 503);
  EXPECT_EQ((*events)[0].path, "123:2");
  // The time is UTC with an explicit +00:00; fractional seconds may be there or not.
  EXPECT_TRUE(std::regex_match((*events)[0].at, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?\+00:00)")));
}

TEST_F(ImportLog, ListsAreNewestFirstWithinTheLimit) {
  ASSERT_TRUE(add_import_event(*db_, "watcher", "<watcher>", "error", "first"));
  ASSERT_TRUE(add_import_event(*db_, "watcher", "/folder", "ok", "watching directory"));
  auto all = list_import_events(*db_, 25);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].message, "watching directory");
  EXPECT_EQ((*all)[1].path, "<watcher>");
  EXPECT_TRUE(list_import_events(*db_, 0).value().empty());
  // The at value changes from run to run, so the JSON is checked in two parts: the eight
  // characters before it and the fields after it.
  EXPECT_EQ(json::to_text((*all)[1]).substr(0, 8), R"({"id":1,)");
  EXPECT_NE(json::to_text((*all)[1]).find(R"("kind":"watcher","path":"<watcher>","status":"error","message":"first"})"),
            std::string::npos);
}

TEST_F(ImportLog, LogKeepsTheNewest1000AndReadsDetailsBack) {
  for (int i = 1; i <= 1001; ++i) {
    // Odd reports carry details and even ones none, so the two newest, 1001 and 1000, cover both
    // cases.
    ASSERT_TRUE(add_app_log(*db_, "error", "page", "report " + std::to_string(i),
                            i % 2 ? std::optional<std::string_view>("stack") : std::nullopt));
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM app_logs"), 1000);
  EXPECT_EQ(count("SELECT MIN(id) FROM app_logs"), 2);
  auto newest = list_app_logs(*db_, 2);
  ASSERT_TRUE(newest);
  ASSERT_EQ(newest->size(), 2u);
  EXPECT_EQ((*newest)[0].message, "report 1001");
  EXPECT_EQ((*newest)[0].details, "stack");
  EXPECT_EQ((*newest)[1].details, std::nullopt);
}

TEST_F(ImportLog, LedgerKeepsOneRowPerPathWithTheLatestImport) {
  // The byte ff cannot occur in UTF-8. The stored text has the replacement character U+FFFD in its
  // place, which is the three bytes ef bf bd below.
  const std::filesystem::path path = "/hh/odd\xff name.txt";
  ASSERT_TRUE(upsert_file_import(*db_, path, "hand_history", 10, 1000, "error", "failed to read"));
  // The second call for the same path overwrites the size, time and status, and its missing error
  // clears the earlier text to NULL.
  ASSERT_TRUE(upsert_file_import(*db_, path, "hand_history", 20, 2000, "ok", std::nullopt));
  auto guard = lock_connection(*db_);
  auto stmt = guard->connection().prepare("SELECT path, last_size, modified_ms, status, error FROM file_imports");
  ASSERT_TRUE(stmt);
  ASSERT_TRUE(stmt->step().value());
  EXPECT_EQ(stmt->column<std::string>(0).value(), "/hh/odd\xef\xbf\xbd name.txt");
  EXPECT_EQ(stmt->column<std::int64_t>(1).value(), 20);
  EXPECT_EQ(stmt->column<std::int64_t>(2).value(), 2000);
  EXPECT_EQ(stmt->column<std::string>(3).value(), "ok");
  EXPECT_TRUE(stmt->column_is_null(4));
  // No second row: the path was updated, not added again.
  EXPECT_FALSE(stmt->step().value());
}

TEST_F(ImportLog, UnfinishedLedgerPathsAreThoseWithoutAFinalStatus) {
  // b is stored before a, so the expected list also shows that paths come back sorted. Partial and
  // error count as final, just like ok.
  const struct {
    const char* path;
    std::string_view status;
    bool unfinished;
  } rows[] = {
      {"/hh/b.txt", kLedgerImporting, true}, {"/hh/ok.txt", kLedgerOk, false},
      {"/hh/partial.txt", kLedgerPartial, false}, {"/hh/error.txt", kLedgerError, false},
      {"/hh/a.txt", kLedgerImporting, true},
      {"/hh/c.txt", "queued", true},  // a status no reader knows is not complete either
  };
  for (const auto& row : rows) {
    ASSERT_TRUE(upsert_file_import(*db_, row.path, "hand_history", 0, 0, row.status, std::nullopt));
  }
  auto unfinished = unfinished_ledger_paths(*db_);
  ASSERT_TRUE(unfinished) << unfinished.error().chain();
  EXPECT_EQ(*unfinished, (std::vector<std::filesystem::path>{"/hh/a.txt", "/hh/b.txt", "/hh/c.txt"}));

  // Finishing a file takes it off the list.
  ASSERT_TRUE(upsert_file_import(*db_, "/hh/a.txt", "hand_history", 10, 1000, kLedgerOk, std::nullopt));
  EXPECT_EQ(unfinished_ledger_paths(*db_).value(), (std::vector<std::filesystem::path>{"/hh/b.txt", "/hh/c.txt"}));
}

TEST_F(ImportLog, AQueuedMarkKeepsTheRowsStampAndIsForgottenOnlyWhileUnfinished) {
  ASSERT_TRUE(upsert_file_import(*db_, "/hh/stored.txt", "hand_history", 20, 2000, kLedgerOk, std::nullopt));
  // One path already has a finished row and the other has none. Both become unfinished, but the
  // existing row keeps its size and time.
  ASSERT_TRUE(mark_files_queued(*db_, "hand_history", {"/hh/stored.txt", "/hh/new.txt"}));
  EXPECT_EQ(unfinished_ledger_paths(*db_).value(), (std::vector<std::filesystem::path>{"/hh/new.txt", "/hh/stored.txt"}));
  EXPECT_TRUE(ledger_unfinished(*db_, "/hh/stored.txt"));
  {
    auto guard = lock_connection(*db_);
    // Both columns are read as one number: size 20 and time 2000 give 202000. A mark that reset
    // either of them would change it.
    auto stamp = guard->query_value<std::int64_t>(
        "SELECT last_size * 10000 + modified_ms FROM file_imports WHERE path = '/hh/stored.txt'");
    EXPECT_EQ(stamp.value(), 20 * 10000 + 2000);
  }
  // Finished meanwhile: the row stays when its file is forgotten.
  ASSERT_TRUE(upsert_file_import(*db_, "/hh/stored.txt", "hand_history", 30, 3000, kLedgerOk, std::nullopt));
  // Only new.txt is still unfinished, so its row is deleted; stored.txt has finished again and is
  // the one row left.
  ASSERT_TRUE(forget_unfinished(*db_, {"/hh/stored.txt", "/hh/new.txt"}));
  EXPECT_TRUE(unfinished_ledger_paths(*db_).value().empty());
  EXPECT_FALSE(ledger_unfinished(*db_, "/hh/stored.txt"));
  auto guard = lock_connection(*db_);
  EXPECT_EQ(guard->query_value<std::int64_t>("SELECT COUNT(*) FROM file_imports").value(), 1);
}

TEST_F(ImportLog, AWrongStorageClassFailsTheWholeList) {
  ASSERT_TRUE(add_import_event(*db_, "hand_history", "/a", "ok", "fine"));
  {
    auto guard = lock_connection(*db_);
    // SQLite leaves a blob as a blob even in a text column, so reading message as text fails. The
    // good event beside it is not returned either, and the error names the column.
    ASSERT_TRUE(guard->execute_batch("INSERT INTO import_events (at, kind, path, status, message)"
                                     " VALUES ('t', 'k', 'p', 's', x'3432')"));
  }
  auto events = list_import_events(*db_, 10);
  ASSERT_FALSE(events);
  EXPECT_NE(events.error().message().find("message"), std::string::npos) << events.error().message();
}

}  // namespace
}  // namespace chiplore::db
