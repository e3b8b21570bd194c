/*
 * Checks the figures diagnostics_counts gathers from a database: row counts, schema version and
 * size on disk. The size is rebuilt here with file_size_or_zero, which the last test covers by
 * itself, and the counts are compared with rows put in through the QueryDb fixture.
 */
#include "db/diagnostics.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/query_fixture.hpp"

namespace chiplore::db {
namespace {

using testing::QueryDb;

TEST(DiagnosticsTest, FreshDatabaseCountsNothingAtVersionFive) {
  QueryDb q;
  auto stats = diagnostics_counts(q.db());
  ASSERT_TRUE(stats) << stats.error().message();
  EXPECT_EQ(stats->tournaments, 0);
  EXPECT_EQ(stats->hands, 0);
  EXPECT_EQ(stats->import_events, 0);
  EXPECT_EQ(stats->app_logs, 0);
  EXPECT_EQ(stats->user_version, 5);
  // In WAL mode SQLite keeps two side files, named by appending -wal and -shm to the database
  // path. One that is absent adds 0 to the sum.
  const std::string base = q.path().string();
  EXPECT_EQ(stats->bytes, file_size_or_zero(q.path()) + file_size_or_zero(base + "-wal") +
                              file_size_or_zero(base + "-shm"));
  EXPECT_GT(stats->bytes, 0u);
}

TEST(DiagnosticsTest, CountsTheViewSoASupersededPlaceholderIsNotCounted) {
  QueryDb q;
  q.entry({.tournament_id = "100", .entry_number = 1});                         // placeholder, no summary
  q.entry({.tournament_id = "100", .entry_number = 2, .summary_json = "{}"});   // hides it
  q.entry({.tournament_id = "200", .entry_number = 1, .summary_json = "{}"});
  q.entry({.tournament_id = "200", .entry_number = 2, .summary_json = "{}"});
  q.hand({.hand_id = "1", .tournament_id = "100", .played_at = "2025-05-01T10:00:00Z"});
  q.exec("INSERT INTO import_events (at, kind, path, status, message) VALUES ('t', 'k', 'p', 'ok', 'm')");
  auto stats = diagnostics_counts(q.db());
  ASSERT_TRUE(stats);
  // Four entries were stored, but 100/1 gives way to 100/2, which has a summary. That leaves
  // 100/2, 200/1 and 200/2.
  EXPECT_EQ(stats->tournaments, 3);
  EXPECT_EQ(stats->hands, 1);
  EXPECT_EQ(stats->import_events, 1);
}

TEST(DiagnosticsTest, FileSizeOfMissingOrEmptyFileIsZero) {
  testing::TempDir dir;
  EXPECT_EQ(file_size_or_zero(dir / "missing"), 0u);
  std::ofstream(dir / "empty").close();
  EXPECT_EQ(file_size_or_zero(dir / "empty"), 0u);
  // The temporary stream is closed at the end of the statement, so the five bytes are in the file
  // before its size is read.
  std::ofstream(dir / "five") << "12345";
  EXPECT_EQ(file_size_or_zero(dir / "five"), 5u);
  EXPECT_EQ(file_size_or_zero(dir.path()), 0u);  // a folder has no file length
}

}  // namespace
}  // namespace chiplore::db
