/*
 * Checks copying a live database to a file and back, using real SQLite files in temporary folders.
 * Most tests fill a database through QueryDb, call create_backup, backup_to or restore_from, and
 * then compare row counts, folder contents and exact error texts. A refusal is proved by taking a
 * LiveState before and after; next_start goes further and reopens the file as a new run of the
 * program would. Sources that should fail are built by hand with SQL or raw byte writes. The tests
 * of file handling rely on Linux: inotify to see renames, fork for a second process, permission
 * bits and small tmpfs mounts.
 */
#include "db/backup.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/import_log.hpp"
#include "db/partial_file.hpp"
#include "db/sqlite.hpp"
#include "db/store_hands.hpp"
#include "support/file_access.hpp"
#include "support/query_fixture.hpp"
#include "support/store_fixture.hpp"

namespace chiplore::db {
namespace {

namespace fs = std::filesystem;
using testing::PermissionBitsApply;
using testing::QueryDb;
using testing::TmpfsMount;

// Gives an empty string when the file cannot be opened. Two reads of a file that is not there
// would therefore compare equal, so a test that relies on the bytes has to know the file exists.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates the file or cuts an existing one to the new bytes. It makes no folders and reports no
// failure, so the parent folder must exist first.
void write_file(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// What a refusal must leave alone: the rows and the files beside the database.
struct LiveState {
  std::int64_t tournaments = 0, hands = 0, seats = 0;
  // Only the names directly in the folder, not their contents. That is enough to notice a new
  // "backups" folder, a partial copy or another stray file beside the database.
  std::vector<std::string> folder;
  bool operator==(const LiveState&) const = default;
};

LiveState live_state(QueryDb& q) {
  LiveState s{q.count("tournaments"), q.count("hands"), q.count("hand_players"), {}};
  for (const auto& e : fs::directory_iterator(q.dir().path())) s.folder.push_back(e.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted to make two states comparable.
  std::sort(s.folder.begin(), s.folder.end());
  return s;
}

// Two tournaments, one hand and two seats. The counts 2, 1 and 2 are written out in the tests
// below, so a change here has to be carried through all of them.
void fill(QueryDb& q) {
  q.entry({.tournament_id = "100", .status = "Finished", .end_time = "2025-05-01T20:00:00Z", .prize_amount = 30});
  q.entry({.tournament_id = "200", .status = "Live", .start_time = "2025-05-02T20:00:00Z"});
  q.hand({.hand_id = "h1", .tournament_id = "100", .played_at = "2025-05-01T19:00:00Z"});
  q.seat("h1", 1, "Hero");
  q.seat("h1", 2, "Villain");
}

// Counts through a connection of its own, so it sees what is in the file and not what QueryDb
// holds. The answer is -1 when the query fails, which no real count can equal.
std::int64_t rows_in(const fs::path& file, const std::string& table) {
  auto conn = Connection::open(file.string());
  EXPECT_TRUE(conn);
  auto n = conn->query_value<std::int64_t>("SELECT COUNT(*) FROM " + table);
  EXPECT_TRUE(n) << n.error().message();
  return n && *n ? **n : -1;
}

TEST(BackupLabelTest, KeepsSafeCharactersTrimsAndCuts) {
  const std::string sixty(60, 'a');
  // 47 letters, a space and a "c" make 49 characters. The space becomes the hyphen at position 48
  // and the cut drops only the "c", which shows that trimming happens before cutting.
  const std::string cut_on_hyphen = std::string(47, 'b') + " c";
  struct Case {
    std::string reason, label;
  };
  // In "-- x --" only the "x" is left after the hyphens at both ends are trimmed, while "!!! "
  // turns into hyphens alone and so into an empty label.
  const std::vector<Case> cases = {
      {"manual", "manual"},
      {"My backup #1", "My-backup--1"},
      {"-- x --", "x"},
      {"!!! ", ""},
      {sixty, std::string(48, 'a')},
      {cut_on_hyphen, std::string(47, 'b') + "-"},  // the cut keeps a trailing "-"
      {"caf\xc3\xa9 \xe2\x82\xac_", "caf---_"},     // one "-" per character
      {"pre-delete-tournament", "pre-delete-tournament"},
  };
  for (const Case& c : cases) EXPECT_EQ(backup_label(c.reason), c.label) << c.reason;
}

TEST(CreateBackupTest, NamedCopyInTheBackupsFolderThatNeverReplacesAnother) {
  QueryDb q;
  fill(q);
  auto first = create_backup(q.db(), "My backup #1");
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->parent_path(), q.dir().path() / "backups");
  const std::string name = first->filename().string();
  EXPECT_EQ(name.rfind("chiplore-My-backup--1-", 0), 0u) << name;
  // The time in the name comes from the clock, so only the length is compared with a sample of the
  // same form. A counter added to the very first name would make it longer and fail here.
  EXPECT_EQ(name.size(), std::string("chiplore-My-backup--1-20250101-000000.sqlite3").size());
  EXPECT_EQ(rows_in(*first, "tournaments"), 2);
  EXPECT_EQ(rows_in(*first, "hand_players"), 2);

  // The same label again, mostly within the same second: a second file.
  std::vector<fs::path> paths{*first};
  for (int i = 0; i < 3; ++i) {
    auto next = create_backup(q.db(), "My backup #1");
    ASSERT_TRUE(next);
    paths.push_back(*next);
  }
  // std::unique only finds equal neighbours, hence the sort. Getting the end back means that no
  // two of the four paths are the same.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(std::unique(paths.begin(), paths.end()), paths.end());
  for (const auto& p : paths) EXPECT_EQ(rows_in(p, "hands"), 1) << p;

  auto logs = list_app_logs(q.db(), 10);
  ASSERT_TRUE(logs);
  // Four backups give four log entries, one each. The list starts with the newest, so the last
  // element belongs to the first backup, whose path is in hand.
  ASSERT_EQ(logs->size(), 4u);
  EXPECT_EQ(logs->front().source, "database-backup");
  EXPECT_EQ(logs->front().message, "database backup created");
  EXPECT_EQ(logs->back().details, first->string());
  // Nothing but the backups is left in the folder (no partial files).
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(q.dir() / "backups")) ++files;
  EXPECT_EQ(files, 4u);
}

TEST(ExportTest, RefusesTheLiveFileAndItsCompanionsUnderAnySpellingOrLink) {
  QueryDb q;
  fill(q);
  const fs::path db = q.path();
  const fs::path dir = q.dir().path();
  // Two targets below are this log and a link to it, and its bytes are compared at the end, so it
  // has to exist for the test to mean anything.
  ASSERT_TRUE(fs::exists(db.string() + "-wal"));
  fs::create_symlink(db, dir / "link.sqlite3");
  fs::create_symlink(db.string() + "-wal", dir / "wal-link");
  // The folder has to be real: "sub/.." only resolves through the file system when "sub" exists.
  fs::create_directory(dir / "sub");
  const std::vector<fs::path> targets = {
      db,
      dir / "." / "chiplore.sqlite3",
      dir / "sub" / ".." / "chiplore.sqlite3",
      db.string() + "-wal",
      db.string() + "-shm",
      db.string() + "-journal",  // not there now, but SQLite's own when it is
      dir / "sub" / ".." / "chiplore.sqlite3-journal",
      dir / "link.sqlite3",
      dir / "wal-link",
  };
  const std::string wal_before = read_file(db.string() + "-wal");
  // Taken after the links and the folder are made, since they are part of the folder listing that
  // must stay the same.
  const LiveState before = live_state(q);
  for (const fs::path& target : targets) {
    auto done = backup_to(q.db(), target);
    ASSERT_FALSE(done) << target;
    EXPECT_EQ(done.error().message(), "backup target cannot be the active database file");
    EXPECT_EQ(live_state(q), before) << target;
  }
  // Equal bytes show that no refused export wrote through the link into the log, and also that no
  // refusal stored a row in the live database.
  EXPECT_EQ(read_file(db.string() + "-wal"), wal_before);
  // An export that renames its finished copy onto the target would replace the link with a plain
  // file, so the link itself is checked as well.
  EXPECT_TRUE(fs::is_symlink(dir / "link.sqlite3"));
}

TEST(ExportTest, WritesANewFileOrReplacesAnOldOneOnlyWhenTheCopyIsComplete) {
  QueryDb q;
  fill(q);
  testing::TempDir out;

  auto fresh = backup_to(q.db(), out / "nested/deeper/export.sqlite3");  // folders are made
  ASSERT_TRUE(fresh) << fresh.error().message();
  EXPECT_EQ(rows_in(*fresh, "tournaments"), 2);

  // The old file is not a database at all, so the replacement must not depend on being able to
  // open what it replaces.
  write_file(out / "old.sqlite3", "an older export");
  auto replaced = backup_to(q.db(), out / "old.sqlite3");
  ASSERT_TRUE(replaced);
  EXPECT_EQ(rows_in(out / "old.sqlite3", "hands"), 1);

  fs::create_directory(out / "folder");
  auto folder = backup_to(q.db(), out / "folder");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message(), "backup target is not a file: " + (out / "folder").string());

  auto empty = backup_to(q.db(), fs::path());
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "backup target path is required");

  // The system would see only "cut.sqlite3": nothing may be written there.
  auto nul = backup_to(q.db(), (out / "cut.sqlite3").string() + std::string(1, '\0') + "rest.sqlite3");
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().message(), "backup target path contains a NUL character");
  EXPECT_FALSE(fs::exists(out / "cut.sqlite3"));

  // The copy cannot start (no room for the temporary name beside the
  // target): the existing file is left exactly as it was.
  const fs::path long_name = out / (std::string(240, 'x') + ".db");
  // The name has 243 bytes and fits the usual limit of 255. The hidden temporary name adds a dot,
  // ".partial-" and 16 digits, 26 more, and at 269 bytes can no longer be created.
  write_file(long_name, "keep me");
  auto failed = backup_to(q.db(), long_name);
  ASSERT_FALSE(failed);
  EXPECT_EQ(read_file(long_name), "keep me");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(out.path())) ++entries;
  EXPECT_EQ(entries, 4u);  // nested, old.sqlite3, folder, the long name: nothing partial left
}

TEST(RestoreTest, BackupThenRestoreGivesBackTheSameRows) {
  QueryDb q;
  fill(q);
  // Folds all rows into one string in a fixed order, so a single comparison after the restore
  // covers every listed column of every row.
  auto before = q.value<std::string>(
      "SELECT group_concat(tournament_id || ':' || entry_number || ':' || status || ':' || prize_amount, ',') "
      "FROM (SELECT * FROM tournaments ORDER BY tournament_id)");
  auto saved = create_backup(q.db(), "manual");
  ASSERT_TRUE(saved);
  {
    // As if saved by an older version: the restore brings it up to date.
    auto conn = Connection::open(saved->string());
    ASSERT_TRUE(conn);
    // Only the version number is lowered; the tables are already in their present form. The schema
    // steps from 4 to 5 must therefore also work on a file that has their result.
    ASSERT_TRUE(conn->execute_batch("PRAGMA user_version = 4;"));
  }

  // Three kinds of change since the backup: rows removed, values altered and a tournament added.
  // The restore has to undo all three, so merging the backup into the live rows would not pass.
  q.exec("DELETE FROM hands");
  q.exec("UPDATE tournaments SET prize_amount = 999");
  q.entry({.tournament_id = "300"});
  auto restored = restore_from(q.db(), *saved);
  ASSERT_TRUE(restored) << restored.error().message();
  // The path returned is that of the backup made of the live data just before it was replaced, not
  // the source that was restored.
  EXPECT_EQ(restored->filename().string().rfind("chiplore-pre-restore-", 0), 0u);
  EXPECT_EQ(rows_in(*restored, "tournaments"), 3);  // the pre-restore state

  EXPECT_EQ(q.value<std::string>(
                "SELECT group_concat(tournament_id || ':' || entry_number || ':' || status || ':' || prize_amount, "
                "',') FROM (SELECT * FROM tournaments ORDER BY tournament_id)"),
            before);
  EXPECT_EQ(q.count("hands"), 1);
  EXPECT_EQ(q.count("hand_players"), 2);
  // The stored lifetime figures have to agree with the restored hands; at the moment of the
  // restore the hands table was empty.
  EXPECT_EQ(q.value<std::int64_t>("SELECT hands_count FROM lifetime_stats WHERE id = 1"), 1);
  EXPECT_EQ(q.value<std::int64_t>("PRAGMA user_version"), 5);
  {
    auto conn = Connection::open(saved->string());
    ASSERT_TRUE(conn);
    // The live database is at version 5 while the source still says 4: the upgrade must not be
    // carried out in the user's backup file.
    EXPECT_EQ(conn->query_value<std::int64_t>("PRAGMA user_version").value_or(std::nullopt), 4);  // left as it was
  }
  EXPECT_EQ(q.value<std::string>("PRAGMA journal_mode"), "wal");
  auto logs = list_app_logs(q.db(), 1);
  ASSERT_TRUE(logs);
  EXPECT_EQ(logs->front().source, "database-restore");
  EXPECT_EQ(logs->front().details, "source=" + saved->string() + "; pre_restore_backup=" + restored->string());
}

TEST(RestoreTest, RefusesWhatIsNotAnIntactDatabaseOfOursAndChangesNothing) {
  QueryDb q;
  fill(q);
  testing::TempDir other;
  const fs::path dir = q.dir().path();

  // SQLite opens a file of zero bytes as a valid, empty database, so this case is not caught by
  // opening alone.
  write_file(other / "empty.sqlite3", "");
  write_file(other / "text.sqlite3", "PokerStars Hand #1: not a database at all\n");
  {
    auto foreign = Connection::open((other / "foreign.sqlite3").string());
    ASSERT_TRUE(foreign);
    ASSERT_TRUE(foreign->execute_batch("CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('x');"));
  }
  {
    // A real database of ours whose table pages are then overwritten.
    auto good = backup_to(q.db(), other / "corrupt.sqlite3");
    ASSERT_TRUE(good);
    auto conn = Connection::open((other / "corrupt.sqlite3").string());
    ASSERT_TRUE(conn);
    // Leaving write-ahead mode puts all pages into the main file, where the overwriting below can
    // reach them. The 2000 rows of 200 characters add about 100 pages, so the file extends well
    // past page 40.
    ASSERT_TRUE(conn->execute_batch(
        "PRAGMA journal_mode = DELETE; CREATE TABLE filler (x TEXT); "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO filler SELECT hex(randomblob(100)) FROM n;"));
  }
  {
    std::fstream f(other / "corrupt.sqlite3", std::ios::in | std::ios::out | std::ios::binary);
    // Skips the first 40 pages, so the file header stays intact. The file still opens as a
    // database, and it takes the integrity check to find the damage.
    f.seekp(4096 * 40);
    const std::string junk(4096 * 4, '\x5a');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  fs::create_symlink(q.path(), other / "live-link");
  ASSERT_TRUE(backup_to(q.db(), other / "good.sqlite3"));

  struct Case {
    fs::path source;
    // Only the start is compared, because what follows is a path or a detail that depends on the
    // file.
    std::string message_start;
  };
  const std::vector<Case> cases = {
      {other / "missing.sqlite3", "restore source is not a file: "},
      {other.path(), "restore source is not a file: "},
      {q.path(), "restore source cannot be the active database file"},
      {dir / "." / "chiplore.sqlite3", "restore source cannot be the active database file"},
      {other / "live-link", "restore source cannot be the active database file"},
      {q.path().string() + "-wal", "restore source cannot be the active database file"},
      {other / "empty.sqlite3", "restore source is not a database: "},
      {other / "text.sqlite3", "restore source is not a database: "},
      {other / "corrupt.sqlite3", "restore source failed the integrity check: "},
      {other / "foreign.sqlite3", "restore source is not a Chiplore database: "},
      // The part before the NUL names a good file; the path is still refused.
      {(other / "good.sqlite3").string() + std::string(1, '\0') + "x", "restore source path contains a NUL character"},
  };
  const LiveState before = live_state(q);
  // Without a backups folder at the start, a pre-restore backup made by a refused restore would
  // add that name to the folder listing and break the comparison in the loop.
  ASSERT_FALSE(fs::exists(dir / "backups"));
  for (const Case& c : cases) {
    auto done = restore_from(q.db(), c.source);
    ASSERT_FALSE(done) << c.source;
    EXPECT_EQ(done.error().message().rfind(c.message_start, 0), 0u) << done.error().chain();
    EXPECT_EQ(live_state(q), before) << c.source;  // no pre-restore backup either
  }
  EXPECT_EQ(rows_in(other / "foreign.sqlite3", "notes"), 1);  // sources are left as they were
}

// The live rows, and what a new start of the program finds in the file.
struct StartState {
  // Four numbers that tell a kept, a replaced and a half-restored database apart, compared member
  // by member.
  std::int64_t tournaments = 0, hands = 0, seats = 0, version = 0;
  bool operator==(const StartState&) const = default;
};

// Opens the file with open_database, the way the program starts, so the schema steps run on it. A
// file that only the already open connection could use would show up here.
StartState next_start(const fs::path& path) {
  auto db = open_database(path);
  EXPECT_TRUE(db) << db.error().chain();
  if (!db) return {};
  auto guard = lock_connection(*db);
  // A query that fails gives 0 and one that yields no value gives -1; the two value_or calls
  // handle these two cases in this order.
  auto n = [&](const std::string& sql) { return guard->query_value<std::int64_t>(sql).value_or(0).value_or(-1); };
  // Tournaments are counted through the view, so a database left without it gives 0 here instead
  // of the real number.
  return {n("SELECT COUNT(*) FROM v_tournaments"), n("SELECT COUNT(*) FROM hands"),
          n("SELECT COUNT(*) FROM hand_players"), n("PRAGMA user_version")};
}

TEST(RestoreTest, ASourceTheSchemaStepsCannotUseIsRefusedBeforeAnythingIsCopied) {
  QueryDb q;
  fill(q);
  testing::TempDir other;
  {
    // Another program's file with tables of the same names.
    auto conn = Connection::open((other / "look-alike.sqlite3").string());
    ASSERT_TRUE(conn);
    // Two of the expected table names are present, so a check for these names alone would accept
    // the file. The refusal has to come from trying the schema steps on it.
    ASSERT_TRUE(conn->execute_batch("CREATE TABLE hands (x); CREATE TABLE tournaments (y); "
                                    "INSERT INTO hands VALUES (1);"));
  }
  {
    // An old file of ours whose raw_json column cannot be dropped: the migration fails.
    ASSERT_TRUE(backup_to(q.db(), other / "unmigratable.sqlite3"));
    auto conn = Connection::open((other / "unmigratable.sqlite3").string());
    ASSERT_TRUE(conn);
    // Version 1 makes the step that drops raw_json run again, and SQLite refuses to drop a column
    // that an index uses.
    ASSERT_TRUE(conn->execute_batch("ALTER TABLE hands ADD COLUMN raw_json TEXT; "
                                    "CREATE INDEX idx_raw ON hands(raw_json); PRAGMA user_version = 1;"));
  }
  const LiveState before = live_state(q);
  const StartState started = next_start(q.path());
  // Each refusal names its cause.
  const std::pair<const char*, const char*> refused[] = {
      {"look-alike.sqlite3", "no such table: hand_players"},
      {"unmigratable.sqlite3", "error in index idx_raw after drop column: no such column: raw_json"},
  };
  for (const auto& [name, cause] : refused) {
    const fs::path source = other / name;
    // The bytes are kept so that the end of the loop can show that the attempted upgrade did not
    // touch the source itself.
    const std::string source_bytes = read_file(source);
    auto done = restore_from(q.db(), source);
    ASSERT_FALSE(done) << name;
    EXPECT_EQ(done.error().message(), "restore source cannot be brought to the current schema: " + source.string() +
                                          " (" + cause + ")");
    EXPECT_EQ(live_state(q), before) << name;  // no pre-restore backup, no copy left beside
    EXPECT_EQ(next_start(q.path()), started) << name;
    EXPECT_EQ(read_file(source), source_bytes) << name;
  }

  // A file of a newer version of ours is taken as it is, its version kept.
  ASSERT_TRUE(backup_to(q.db(), other / "newer.sqlite3"));
  {
    auto conn = Connection::open((other / "newer.sqlite3").string());
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->execute_batch("PRAGMA user_version = 6; DELETE FROM hands;"));
  }
  auto newer = restore_from(q.db(), other / "newer.sqlite3");
  ASSERT_TRUE(newer) << newer.error().chain();
  // Two tournaments, no hands, no seats, version 6: the seats are gone with the deleted hand, and
  // the higher version number is not set back to 5.
  EXPECT_EQ(next_start(q.path()), (StartState{2, 0, 0, 6}));
}

// Refuses every statement that creates a view, on one connection.
int refuse_views(void*, int action, const char*, const char*, const char*, const char*) {
  // SQLITE_DENY makes SQLite reject the statement while it is being prepared, with the text "not
  // authorized", which the test below expects as the cause.
  return action == SQLITE_CREATE_VIEW ? SQLITE_DENY : SQLITE_OK;
}

TEST(RestoreTest, AStepThatFailsAfterTheCopyPutsThePreviousDataBack) {
  QueryDb q;
  fill(q);
  testing::TempDir other;
  ASSERT_TRUE(backup_to(q.db(), other / "source.sqlite3"));
  {
    auto conn = Connection::open((other / "source.sqlite3").string());
    ASSERT_TRUE(conn);
    // The source is emptied so that any row found later can only come from the previous data.
    ASSERT_TRUE(conn->execute_batch("DELETE FROM hands; DELETE FROM tournaments;"));
  }
  // Added after the source was made. The live database now has three tournaments against none in
  // the source, so putting back the wrong state cannot go unnoticed.
  q.entry({.tournament_id = "300"});
  const StartState started = next_start(q.path());
  {
    // The copy proved on its own connection; on the live one the schema
    // steps after the copy then fail.
    auto guard = lock_connection(q.db());
    ASSERT_TRUE(guard);
    // An authorizer belongs to one connection. The trial of the source uses another one and
    // passes, which moves the failure to the point after the live data has been overwritten.
    sqlite3_set_authorizer(guard->connection().handle(), refuse_views, nullptr);
  }
  auto done = restore_from(q.db(), other / "source.sqlite3");
  {
    auto guard = lock_connection(q.db());
    ASSERT_TRUE(guard);
    // Removed before the result is checked, because a failed assertion returns at once and would
    // leave it on the connection.
    sqlite3_set_authorizer(guard->connection().handle(), nullptr, nullptr);
  }
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message(), "failed to restore database from " + (other / "source.sqlite3").string() +
                                        "; the previous data was kept (not authorized)");
  EXPECT_EQ(q.count("tournaments"), 3);
  EXPECT_EQ(q.count("hands"), 1);
  EXPECT_EQ(q.value<std::string>("PRAGMA journal_mode"), "wal");
  // The restored state must hold for a fresh start too, not only for the connection that went
  // through the failure.
  EXPECT_EQ(next_start(q.path()), started);
  auto backup = newest_backup(q.path());
  ASSERT_TRUE(backup);
  EXPECT_EQ(rows_in(*backup, "tournaments"), 3);  // the pre-restore backup stays
}

TEST(RestoreTest, OrphanedDetailRowsOfARestoredOrMigratedFileNeverBlockAHand) {
  QueryDb q;
  fill(q);
  testing::TempDir other;
  const fs::path source = other / "orphans.sqlite3";
  ASSERT_TRUE(backup_to(q.db(), source));
  {
    // Written with foreign keys off: h1's two seats and a bounty award outlive it.
    auto conn = Connection::open(source.string());
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->execute_batch(
        "PRAGMA foreign_keys = OFF; DELETE FROM hands WHERE hand_id = 'h1'; "
        "INSERT INTO bounty_awards (hand_id, winner, eliminated, amount) VALUES ('h1', 'Hero', 'Gone', 5);"));
  }
  const fs::path older = other / "older.sqlite3";
  // The block above has closed the only connection by now. SQLite moves the write-ahead log into
  // the main file on the last close, so copying this one file takes everything along.
  fs::copy_file(source, older);
  {
    auto conn = Connection::open(older.string());
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->execute_batch("PRAGMA user_version = 4;"));
  }

  auto restored = restore_from(q.db(), source);
  ASSERT_TRUE(restored) << restored.error().chain();
  // Uses the id h1 again on purpose: orphaned rows of the old h1 would collide with the new seats
  // or be counted among them.
  const models::StoredHand hand = testing::make_hand("h1", "100");
  auto stored = store_hands(q.db(), {hand});
  ASSERT_TRUE(stored) << stored.error().message();
  EXPECT_EQ(*stored, 1u);
  // Exactly the new hand's own rows: each orphan left behind would make one of these counts too
  // high.
  EXPECT_EQ(q.count("hand_players"), static_cast<std::int64_t>(hand.players.size()));
  EXPECT_EQ(q.count("bounty_awards"), static_cast<std::int64_t>(hand.bounty_awards.size()));

  auto migrated = open_database(older);
  // The second way in: the file is not restored but opened directly, and the step from version 4
  // has to clear the same orphans.
  ASSERT_TRUE(migrated) << migrated.error().chain();
  EXPECT_EQ(rows_in(older, "hand_players"), 0);
  EXPECT_EQ(rows_in(older, "bounty_awards"), 0);
}

TEST(RestoreTest, ASourceWithAnotherPageSizeIsRestoredAndAFailedCopyNamesItsCause) {
  QueryDb q;
  fill(q);
  testing::TempDir other;
  const fs::path source = other / "large-pages.sqlite3";
  {
    // A database of ours saved with 8 KiB pages, as a copy made elsewhere can be.
    auto conn = Connection::open(source.string());
    ASSERT_TRUE(conn);
    // SQLite fixes the page size when it writes the first page, so it has to be set before the
    // schema is created. VACUUM writes the still empty database with 8192.
    ASSERT_TRUE(conn->execute_batch("PRAGMA page_size = 8192; VACUUM;"));
  }
  {
    auto copy = open_database(source);
    ASSERT_TRUE(copy) << copy.error().chain();
    auto guard = lock_connection(*copy);
    ASSERT_TRUE(guard);
    ASSERT_TRUE(guard->execute_batch("PRAGMA journal_mode = DELETE;"));
    ASSERT_TRUE(guard->execute("INSERT INTO tournaments (tournament_id, name, updated_at) VALUES ('900', 'Big pages', 'x')"));
  }
  ASSERT_EQ(q.value<std::int64_t>("PRAGMA page_size"), 4096);

  // While another connection keeps the live file in its journal mode, the
  // copy cannot change the page size: the error says why.
  {
    auto reader = Connection::open(q.path().string());
    ASSERT_TRUE(reader);
    // Opening a connection does not yet read the file. This query does, and from then on the
    // connection takes part in the live file's write-ahead mode.
    ASSERT_TRUE(reader->execute_batch("SELECT COUNT(*) FROM hands;"));
    auto refused = restore_from(q.db(), source);
    ASSERT_FALSE(refused);
    ASSERT_NE(refused.error().cause(), nullptr);
    // "not an error" is SQLite's text for success. It would appear if the message were fetched
    // after a later call had replaced the real failure.
    EXPECT_NE(refused.error().cause()->message(), "not an error") << refused.error().chain();
    EXPECT_EQ(refused.error().message(),
              "failed to restore database from " + source.string() + " (" + refused.error().cause()->message() + ")");
    EXPECT_EQ(q.count("tournaments"), 2);
  }

  // The other reader is closed at the end of the block above, so the same source that was just
  // refused can now be copied.
  auto restored = restore_from(q.db(), source);
  ASSERT_TRUE(restored) << restored.error().chain();
  EXPECT_EQ(q.value<std::int64_t>("PRAGMA page_size"), 8192);
  EXPECT_EQ(q.value<std::string>("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(q.value<std::string>("SELECT name FROM tournaments WHERE tournament_id = '900'"), "Big pages");
}

TEST(RestoreTest, ASourceLockedByAnotherWriterFailsAsACopyThatCouldNotBeMade) {
  QueryDb q;
  fill(q);
  testing::TempDir other;
  const fs::path source = other / "busy.sqlite3";
  ASSERT_TRUE(backup_to(q.db(), source));
  auto writer = Connection::open(source.string());
  ASSERT_TRUE(writer);
  // The journal mode matters: with a write-ahead log a writer does not block readers, while in
  // rollback mode an exclusive transaction shuts them out.
  ASSERT_TRUE(writer->execute_batch("PRAGMA journal_mode = DELETE; BEGIN EXCLUSIVE; DELETE FROM hands;"));

  const LiveState before = live_state(q);
  auto done = restore_from(q.db(), source);  // waits out the busy timeout once
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message(), "failed to restore database from " + source.string() + " (database is locked)");
  EXPECT_EQ(live_state(q), before);

  // Undoes the delete as well, which is why the restore below finds the hand again.
  ASSERT_TRUE(writer->execute_batch("ROLLBACK;"));
  auto restored = restore_from(q.db(), source);
  ASSERT_TRUE(restored) << restored.error().chain();
  EXPECT_EQ(q.count("hands"), 1);
}

// About `kib` KiB of rows, so that a copy of the database needs room.
void fill_bulk(QueryDb& q, int kib) {
  q.exec("CREATE TABLE IF NOT EXISTS bulk (x TEXT)");
  // 512 random bytes become 1024 hex characters, so each row is about 1 KiB and the row count
  // equals `kib`. The tests use that number again to check that a copy is complete.
  q.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
         "INSERT INTO bulk SELECT hex(randomblob(512)) FROM n",
         std::int64_t{kib});
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error code keeps a missing folder from throwing; it gives an empty list. An empty answer
  // therefore does not prove that the folder exists.
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(BackupFilesTest, ACopysNameAppearsOnlyByRenamingTheCompleteCopy) {
  QueryDb q;
  fill(q);
  fill_bulk(q, 256);
  testing::TempDir out;
  // inotify can only watch a folder that exists, so the backups folder is made here and not left
  // to create_backup.
  fs::create_directories(q.dir() / "backups");
  write_file(out / "export.sqlite3", "an older export");
  // Non-blocking, so that the reading loop further down ends when the queue is empty instead of
  // waiting for an event that will not come.
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Only the two target folders are watched. The database's own folder is left out, as SQLite's
  // companion files there would add events of their own.
  ASSERT_GE(inotify_add_watch(fd, (q.dir() / "backups").c_str(), IN_CREATE | IN_MOVED_TO), 0);
  ASSERT_GE(inotify_add_watch(fd, out.path().c_str(), IN_CREATE | IN_MOVED_TO), 0);

  auto backup = create_backup(q.db(), "manual");
  ASSERT_TRUE(backup) << backup.error().chain();
  auto exported = backup_to(q.db(), out / "export.sqlite3");
  ASSERT_TRUE(exported) << exported.error().chain();

  std::vector<std::string> created, renamed;
  // Aligned because the bytes are read in place as inotify_event structures.
  alignas(inotify_event) char buf[16384];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
    for (char* at = buf; at < buf + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      (event->mask & IN_CREATE ? created : renamed).emplace_back(event->len ? event->name : "");
      // Records differ in length: a fixed header followed by `len` bytes of name. Stepping by the
      // header size alone would land in the middle of a name.
      at += sizeof(inotify_event) + event->len;
    }
  }
  close(fd);
  // Every file written is a hidden partial one; the final names come by rename.
  for (const std::string& name : created) EXPECT_TRUE(name.starts_with('.')) << name;
  // An exact list in order: one rename per copy, the backup first and then the export. A second
  // rename or a missing one fails as well.
  EXPECT_EQ(renamed, (std::vector<std::string>{backup->filename().string(), "export.sqlite3"}));
  EXPECT_EQ(rows_in(*backup, "bulk"), 256);
  EXPECT_EQ(rows_in(out / "export.sqlite3", "bulk"), 256);
}

TEST(BackupFilesTest, WhatInterruptedCopiesLeftIsRemovedBeforeEachCopyAndNothingElse) {
  QueryDb q;
  fill(q);
  testing::TempDir out;
  const fs::path dir = q.dir().path();
  const fs::path backups = dir / "backups";
  ASSERT_TRUE(backup_to(q.db(), out / "source.sqlite3"));
  struct Planted {
    fs::path path;
    std::string bytes;
    // Whether a clean-up that covers the file's folder is expected to delete it; the loop at the
    // end of the test adds which copies cover which folder.
    bool removed;
  };
  // Sixteen lowercase hex digits, the form a partial name must end in. The kept names below each
  // break one part of that form or lie in the wrong place.
  const std::string hex = "0123456789abcdef";
  const std::vector<Planted> planted = {
      {dir / (".chiplore.sqlite3.partial-" + hex), "half a restore", true},
      {dir / (".chiplore.sqlite3.partial-" + hex + "-journal"), "its journal", true},
      {dir / (".export.sqlite3.partial-" + hex), "half an export", true},
      {backups / ".chiplore-manual-20250101-000000.sqlite3.partial-00000000000000ff", "half a backup", true},
      {backups / "chiplore-manual-20250101-000000.sqlite3", "", true},  // an empty name an older copy reserved
      {backups / "chiplore-pre-restore-20250101-000000-2.sqlite3", "", true},
      {out / (".export.sqlite3.partial-" + hex), "half an export to this name", true},
      // Names of another form, or not empty, or not beside the database: kept.
      {dir / ".chiplore.sqlite3.partial-0123", "short", false},
      {dir / ("chiplore.sqlite3.partial-" + hex), "not hidden", false},
      {dir / ".notes.partial-0123456789ABCDEF", "capitals", false},
      {dir / (".chiplore.sqlite3.partial-" + hex + ".bak"), "more after", false},
      {dir / "chiplore-manual-20250101-000000.sqlite3", "", false},  // empty, but not in backups
      {backups / "chiplore-manual-20250101-000001.sqlite3", "not empty", false},
      {backups / "notes.sqlite3", "", false},
      {out / (".other.sqlite3.partial-" + hex), "another name's", false},
  };
  // Runs before every kind of copy, because the previous round has already deleted part of the
  // files. The folder is made first since write_file does not do it.
  auto plant = [&] {
    fs::create_directories(backups);
    for (const Planted& p : planted) write_file(p.path, p.bytes);
  };
  const std::vector<std::pair<std::string, std::function<bool()>>> copies = {
      {"start", [&] { remove_partial_files(q.path()); return true; }},
      {"backup", [&] { return create_backup(q.db(), "manual").has_value(); }},
      {"export", [&] { return backup_to(q.db(), out / "export.sqlite3").has_value(); }},
      {"restore", [&] { return restore_from(q.db(), out / "source.sqlite3").has_value(); }},
  };
  for (const auto& [name, copy] : copies) {
    plant();
    ASSERT_TRUE(copy()) << name;
    for (const Planted& p : planted) {
      // The folder `out` is cleaned only by an export that writes there. Its partial file survives
      // "start", "backup" and "restore", although the restore reads its source from that folder,
      // and is gone after "export".
      const bool export_only = p.path.parent_path() == out.path();
      const bool removed = p.removed && (!export_only || name == "export");
      EXPECT_EQ(fs::exists(p.path), !removed) << name << ": " << p.path;
    }
  }
}

// Two data folders can share one "backups" folder (a link, a synced
// folder): the clean-up of one program's copy must leave alone the copy
// another program is writing there, and only that.
TEST(BackupFilesTest, TheCleanUpLeavesAloneACopyThatAnotherProcessIsWriting) {
  QueryDb q;
  fill(q);
  const fs::path backups = q.dir() / "backups";
  fs::create_directories(backups);
  // Carries the name of the partial file from the child to the parent, as its ending is chosen in
  // the child.
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  // From here the child must not return into the test framework. It leaves through _exit or is
  // killed, so no test code or destructor of the parent's objects runs twice.
  if (writer == 0) {
    auto partial = PartialFile::beside(backups / "chiplore-manual-20250101-000000.sqlite3");
    if (!partial) ::_exit(1);
    write_file(partial->path(), "half a backup");
    write_file(partial->path().string() + "-journal", "its journal");
    const std::string name = partial->path().filename().string();
    (void)!::write(ready[1], name.data(), name.size());
    ::close(ready[1]);
    // Keeps `partial` alive: the loop does not end, so its destructor is not reached and the file
    // stays held until the process is killed.
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char buffer[256];
  // Blocks until the child has written the name, which it does after both files exist. The
  // parent's writing end is already closed, so a child that gave up leads to 0 here and not to a
  // hang.
  const ssize_t n = ::read(ready[0], buffer, sizeof buffer);
  ::close(ready[0]);
  ASSERT_GT(n, 0);
  const fs::path held = backups / std::string(buffer, static_cast<std::size_t>(n));
  const fs::path journal = held.string() + "-journal";
  // What a copy that died left: no one holds it.
  const fs::path dead = backups / ".chiplore-manual-20250101-000000.sqlite3.partial-00000000000000ff";
  write_file(dead, "half a dead backup");

  // One clean-up meets both files in the same folder: it has to tell the dead one from the held
  // one by whether a process still holds it, as both have the same form of name.
  auto backup = create_backup(q.db(), "manual");
  ASSERT_TRUE(backup) << backup.error().chain();
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_EQ(read_file(held), "half a backup");
  EXPECT_EQ(read_file(journal), "its journal");

  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  // A killed process cannot tidy up, so its files are still there. After waitpid it is certainly
  // gone, and the same clean-up that spared them must now remove them.
  remove_partial_files(q.path());
  EXPECT_FALSE(fs::exists(held));
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_TRUE(fs::exists(*backup));
}

TEST(ExportTest, ARelativeTargetIsWrittenAndAnsweredWithItsAbsolutePath) {
  QueryDb q;
  fill(q);
  testing::TempDir out;
  const fs::path before = fs::current_path();
  // The working folder belongs to the whole process. It is set back before the first assertion,
  // since a failed one returns and would leave later tests in a deleted folder.
  fs::current_path(out.path());
  auto done = backup_to(q.db(), "sub/export.sqlite3");
  fs::current_path(before);
  ASSERT_TRUE(done) << done.error().chain();
  EXPECT_EQ(*done, out / "sub" / "export.sqlite3");
  EXPECT_EQ(rows_in(out / "sub" / "export.sqlite3", "tournaments"), 2);
}

TEST(ExportTest, AFailedCopyNamesItsCauseAndLeavesNoFileNorFolderItMade) {
  QueryDb q;
  fill(q);
  fill_bulk(q, 512);
  testing::TempDir out;

  // No room for the temporary name, in folders the export had to make.
  const fs::path long_name = out / "new" / "deeper" / (std::string(240, 'x') + ".db");
  auto too_long = backup_to(q.db(), long_name);
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().message(),
            "failed to back up database to " + excerpt(long_name.string()) + " (File name too long)");
  // The export made "new" and "deeper" before it failed, so both have to be gone again, not only
  // the file.
  EXPECT_EQ(names_in(out.path()), std::vector<std::string>{});

  // A backups folder the user cannot write.
  fs::create_directories(q.dir() / "backups");
  // Reading and entering stay allowed, creating files does not. The copy thus fails when it makes
  // its temporary file, not when it looks for the folder.
  fs::permissions(q.dir() / "backups", fs::perms::owner_read | fs::perms::owner_exec);
  {
    // Permission bits do not hold back root, so the call that should be refused is made while this
    // object exists.
    PermissionBitsApply obeyed;
    auto refused = create_backup(q.db(), "manual");
    ASSERT_FALSE(refused);
    // The name between the two compared parts contains the current time, so the start and the end
    // of the message are checked separately.
    EXPECT_TRUE(refused.error().message().starts_with("failed to back up database to " +
                                                      (q.dir() / "backups" / "chiplore-manual-").string()))
        << refused.error().message();
    EXPECT_TRUE(refused.error().message().ends_with(".sqlite3 (Permission denied)")) << refused.error().message();
  }
  // Write permission is needed again so that the temporary folder can be deleted afterwards.
  fs::permissions(q.dir() / "backups", fs::perms::owner_all);
  EXPECT_EQ(names_in(q.dir() / "backups"), std::vector<std::string>{});

  // A disk that fills up during the copy.
  TmpfsMount small(out / "small", "size=256k");
  // Stands after the other two cases on purpose: where mounting is not possible, only the full
  // disk goes untested.
  if (!small.mounted()) GTEST_SKIP() << small.why_not();
  const fs::path target = small / "new" / "export.sqlite3";
  // More than 512 KiB of rows against a file system of 256 KiB: the copy starts normally and runs
  // out of room on the way.
  auto full = backup_to(q.db(), target);
  ASSERT_FALSE(full);
  EXPECT_TRUE(full.error().message().starts_with("failed to back up database to " + target.string() +
                                                 " (database or disk is full"))
      << full.error().message();
  EXPECT_EQ(names_in(small.path()), std::vector<std::string>{});
}

TEST(NewestBackupTest, IsTheNewestFileThatOpensAsOurDatabase) {
  QueryDb q;
  fill(q);
  testing::TempDir other;
  const fs::path backups = q.dir() / "backups";
  // No backups folder exists yet, which is an ordinary answer of "none" and not an error.
  EXPECT_EQ(newest_backup(q.path()), std::nullopt);
  auto good = create_backup(q.db(), "manual");
  ASSERT_TRUE(good);
  {
    auto conn = Connection::open((other / "foreign.sqlite3").string());
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->execute_batch("CREATE TABLE notes (body TEXT);"));
  }
  // Each newer than the one before, none of them a backup.
  std::vector<fs::path> newer = {backups / "chiplore-manual-20991231-000000.sqlite3",
                                 backups / "chiplore-manual-20991231-000001.sqlite3",
                                 backups / "chiplore-manual-20991231-000002.sqlite3",
                                 backups / ("." + good->filename().string() + ".partial-0123456789abcdef")};
  write_file(newer[0], "");
  write_file(newer[1], "PokerStars Hand #1: text");
  fs::copy_file(other / "foreign.sqlite3", newer[2]);
  fs::copy_file(*good, newer[3]);  // a whole database, but under a partial name
  auto when = fs::file_time_type::clock::now();
  fs::last_write_time(*good, when - std::chrono::hours(10));
  // The true backup is set ten hours back, and the others get times one to four minutes ahead of
  // now, each later than the one before. All four have to be examined and passed over to reach it.
  for (const fs::path& p : newer) fs::last_write_time(p, when += std::chrono::minutes(1));

  EXPECT_EQ(newest_backup(q.path()), *good);
  // One backup and four planted files. Opening them to look inside must not leave a log or
  // shared-memory file in the folder.
  EXPECT_EQ(names_in(backups).size(), 5u);  // read without writing beside them
}

TEST(RestoreTest, AValidBackupOnReadOnlyMediaOrInAFolderThatCannotBeWrittenRestores) {
  QueryDb q;
  fill(q);
  testing::TempDir other;
  auto saved = create_backup(q.db(), "manual");
  ASSERT_TRUE(saved);
  // A database in this mode normally needs a shared-memory file beside it, which cannot be created
  // in a folder without write permission. Without this check the test could pass on a file that
  // does not have the difficulty.
  ASSERT_EQ(read_file(*saved).substr(18, 2), std::string("\x02\x02"));  // its header asks for a write-ahead log
  q.exec("DELETE FROM hands");

  const fs::path locked = other / "locked";
  fs::create_directories(locked);
  fs::copy_file(*saved, locked / "backup.sqlite3");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  {
    PermissionBitsApply obeyed;
    auto restored = restore_from(q.db(), locked / "backup.sqlite3");
    ASSERT_TRUE(restored) << restored.error().chain();
  }
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(q.count("hands"), 1);
  // Nothing was created beside the source, and nothing of the kind is left after the folder is
  // writable again.
  EXPECT_EQ(names_in(locked), std::vector<std::string>{"backup.sqlite3"});

  // A file the user cannot read is refused with the system's reason.
  q.exec("DELETE FROM hands");
  fs::permissions(locked / "backup.sqlite3", fs::perms::none);
  {
    PermissionBitsApply obeyed;
    auto unreadable = restore_from(q.db(), locked / "backup.sqlite3");
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().message(),
              "failed to restore database from " + (locked / "backup.sqlite3").string() + " (Permission denied)");
  }
  // Still empty, as the refused restore must not have brought the hand back.
  EXPECT_EQ(q.count("hands"), 0);

  TmpfsMount disc(other / "disc", "size=1m");
  if (!disc.mounted()) GTEST_SKIP() << disc.why_not();
  // Copied while the mount can still be written; only after that is it made read-only.
  fs::copy_file(*saved, disc / "backup.sqlite3");
  ASSERT_TRUE(disc.make_read_only());
  auto restored = restore_from(q.db(), disc / "backup.sqlite3");
  ASSERT_TRUE(restored) << restored.error().chain();
  EXPECT_EQ(q.count("hands"), 1);
}

// A database whose newest rows are only in its write-ahead log, with the
// log beside it and no shared-memory file: what a copy taken while the
// program ran brings onto a stick.
TEST(RestoreTest, ASourceWhoseLogCannotBeReadWhereItLiesSaysToCopyBothFiles) {
  QueryDb q;
  fill(q);
  testing::TempDir other;
  const fs::path made = other / "made";
  ASSERT_TRUE(backup_to(q.db(), made / "backup.sqlite3"));
  const fs::path locked = other / "locked";
  fs::create_directories(locked);
  {
    auto writer = Connection::open((made / "backup.sqlite3").string());
    ASSERT_TRUE(writer);
    // Without automatic checkpoints the deletion stays in the log. The main file alone still holds
    // the hand, so the number of hands tells whether the log was read.
    ASSERT_TRUE(writer->execute_batch("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; "
                                      "DELETE FROM hands;"));
    // Both files are copied while the writer is open. Closing it would fold the log into the main
    // file and delete it, and there would be nothing left to test.
    fs::copy_file(made / "backup.sqlite3", locked / "backup.sqlite3");
    fs::copy_file(made / "backup.sqlite3-wal", locked / "backup.sqlite3-wal");
  }
  ASSERT_GT(fs::file_size(locked / "backup.sqlite3-wal"), 0u);
  // Links to it, whose own folder has no log beside their names: SQLite
  // reads the file they point to, and its log beside that.
  const fs::path links = other / "links";
  fs::create_directories(links);
  fs::create_symlink(locked / "backup.sqlite3", links / "direct.sqlite3");
  // A relative link target is resolved against the folder of the link, not the working folder, so
  // this leads to direct.sqlite3 in `links`.
  fs::create_symlink("direct.sqlite3", links / "chained.sqlite3");
  // Three links in a row before the real file. Following only one step would look for the log in
  // the wrong folder.
  fs::create_symlink(links / "chained.sqlite3", links / "chained-again.sqlite3");
  fs::create_symlink("backup.sqlite3", locked / "beside.sqlite3");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  const LiveState before = live_state(q);
  // The refusal names the two files to copy: by name beside the path
  // given, else by their whole paths.
  auto copy_both = [](const std::string& file) {
    return fmt::format(" (its write-ahead log cannot be read there: copy {0} and {0}-wal to a folder that can be "
                       "written and restore from that copy)",
                       file);
  };
  auto expect_refused = [&](const std::vector<std::pair<fs::path, std::string>>& cases) {
    for (const auto& [source, reason] : cases) {
      PermissionBitsApply obeyed;
      auto done = restore_from(q.db(), source);
      ASSERT_FALSE(done) << source;
      EXPECT_EQ(done.error().message(), "failed to restore database from " + source.string() + reason);
      EXPECT_EQ(live_state(q), before) << source;
    }
  };
  // The second case passes a link but expects the name of the file it points to, as that is what
  // has to be copied. From another folder a bare name would not say where to look, so the whole
  // path is expected.
  expect_refused({
      {locked / "backup.sqlite3", copy_both("backup.sqlite3")},
      {locked / "beside.sqlite3", copy_both("backup.sqlite3")},
      {links / "direct.sqlite3", copy_both((locked / "backup.sqlite3").string())},
      {links / "chained-again.sqlite3", copy_both((locked / "backup.sqlite3").string())},
  });
  fs::permissions(locked, fs::perms::owner_all);
  // No shared-memory file among the names: the attempts left the folder as it was.
  EXPECT_EQ(names_in(locked), (std::vector<std::string>{"backup.sqlite3", "backup.sqlite3-wal", "beside.sqlite3"}));

  // The same two files on read-only media.
  {
    TmpfsMount disc(other / "disc", "size=1m");
    // A plain condition and not a skip, because the restore at the end has to be tested without a
    // mount too.
    if (disc.mounted()) {
      fs::copy_file(locked / "backup.sqlite3", disc / "backup.sqlite3");
      fs::copy_file(locked / "backup.sqlite3-wal", disc / "backup.sqlite3-wal");
      fs::create_symlink("backup.sqlite3", disc / "link.sqlite3");
      fs::create_symlink(disc / "link.sqlite3", links / "to-disc.sqlite3");
      ASSERT_TRUE(disc.make_read_only());
      expect_refused({
          {disc / "backup.sqlite3", copy_both("backup.sqlite3")},
          {disc / "link.sqlite3", copy_both("backup.sqlite3")},
          {links / "to-disc.sqlite3", copy_both((disc / "backup.sqlite3").string())},
      });
    }
  }

  // Copied as the message says, it restores, its log's change included
  // (here through a link, from another folder).
  fs::copy_file(locked / "backup.sqlite3", made / "copy.sqlite3");
  // SQLite looks for the log under the database's name with "-wal" added, so the log has to be
  // renamed along with the copy.
  fs::copy_file(locked / "backup.sqlite3-wal", made / "copy.sqlite3-wal");
  fs::create_symlink(made / "copy.sqlite3", links / "copy.sqlite3");
  auto restored = restore_from(q.db(), links / "copy.sqlite3");
  ASSERT_TRUE(restored) << restored.error().chain();
  // The main file alone would give one hand; 0 proves that the deletion in the log was applied.
  EXPECT_EQ(q.count("hands"), 0);
  EXPECT_EQ(q.count("tournaments"), 2);
}

// Writes the highest byte first, as SQLite stores its numbers: 65536 becomes the bytes 0, 1, 0, 0.
// The four bytes must already exist in the string.
void put_be32(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}

// Makes a database file promise `pages` pages while holding only its own:
// every page past its end is listed as free, in trunk pages written into
// the file, and the rest of the file is a hole.
void promise_pages(const fs::path& file, std::uint32_t pages) {
  std::string header = read_file(file).substr(0, 100);
  // The page size is stored in two bytes, high byte first: 16 and 0 give 16 * 256 = 4096. The
  // casts keep a byte above 127 from turning negative.
  const std::uint32_t page_size = (static_cast<unsigned char>(header[16]) << 8) | static_cast<unsigned char>(header[17]);
  const auto real = static_cast<std::uint32_t>(fs::file_size(file) / page_size);
  // For 4096 bytes this is 1024 - 8 = 1016 leaves. With the two leading numbers a trunk uses 1018
  // of its 1024 slots, so the list fits in the page.
  const std::uint32_t per_trunk = page_size / 4 - 8;
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  for (std::uint32_t trunk = real + 1; trunk <= pages;) {
    const std::uint32_t leaves = std::min(per_trunk, pages - trunk);
    // With 20 real pages the first trunk is page 21, its leaves are pages 22 to 1037, and the next
    // trunk is page 1038. The smaller of the two limits keeps the last trunk from listing pages
    // beyond `pages`.
    const std::uint32_t next = trunk + leaves + 1;
    std::string page(page_size, '\0');
    // A trunk starts with the number of the next one, and 0 ends the chain.
    put_be32(page, 0, next <= pages ? next : 0);
    put_be32(page, 4, leaves);
    for (std::uint32_t i = 0; i < leaves; ++i) put_be32(page, 8 + 4 * i, trunk + 1 + i);
    // Pages are numbered from 1, so page n starts at (n - 1) * page_size. Seeking past the end
    // leaves the skipped leaf pages unwritten.
    f.seekp(static_cast<std::streamoff>(trunk - 1) * page_size);
    f.write(page.data(), page_size);
    trunk = next;
  }
  // The header has to agree with the pages just written: the total count, the first trunk and the
  // number of free pages, trunks included. Otherwise the integrity check would reject the file.
  put_be32(header, 28, pages);
  put_be32(header, 32, real + 1);
  put_be32(header, 36, pages - real);
  f.seekp(0);
  f.write(header.data(), 100);
  f.close();
  // Runs after the close, when all writes have reached the file, and extends it to the promised
  // size even if the last pages are leaves that were not written.
  fs::resize_file(file, static_cast<std::uintmax_t>(pages) * page_size);
}

TEST(RestoreTest, ASourceWhosePagesAreNotInItsFileGivesACopyOfOnlyItsRealPages) {
  QueryDb q;
  fill(q);
  testing::TempDir other;
  const fs::path source = other / "sparse.sqlite3";
  ASSERT_TRUE(backup_to(q.db(), source));
  const std::uintmax_t real_size = fs::file_size(source);
  promise_pages(source, 65536);  // 256 MiB of 4 KiB pages, nearly all a hole
  {
    auto conn = Connection::open(source.string());
    ASSERT_TRUE(conn);
    EXPECT_EQ(conn->query_value<std::int64_t>("PRAGMA page_count").value_or(std::nullopt), 65536);
    // SQLite itself finds the file in order, so the restore cannot turn it away as damaged and has
    // to deal with its size.
    EXPECT_EQ(conn->query_value<std::string>("PRAGMA integrity_check").value_or(std::nullopt), "ok");
  }
  q.exec("DELETE FROM hands");

  auto restored = restore_from(q.db(), source);
  ASSERT_TRUE(restored) << restored.error().chain();
  EXPECT_EQ(q.count("hands"), 1);
  EXPECT_EQ(q.count("tournaments"), 2);
  // 65536 pages were promised; fewer than 100 show that the free ones were not carried into the
  // live database.
  EXPECT_LT(q.value<std::int64_t>("PRAGMA page_count"), 100);
  // Moves the log into the main file, since the size of that file alone is measured next.
  q.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  // The factor of 4 leaves room for ordinary growth and is still far below the promised 256 MiB.
  EXPECT_LT(fs::file_size(q.path()), 4 * real_size);
  auto next = create_backup(q.db(), "manual");
  ASSERT_TRUE(next);
  EXPECT_LT(fs::file_size(*next), 4 * real_size);
}

}  // namespace
}  // namespace chiplore::db
