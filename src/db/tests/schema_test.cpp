/*
 * Opens databases in every starting state and checks what the open leaves on disk: a new file gets
 * the whole schema at version 5, an older one is copied aside byte for byte and then migrated, and
 * a file that is not SQLite is refused. A test makes a temporary folder, often prepares a file in
 * it, calls open_database and then queries through the guard from lock_connection. Connections
 * that prepare a file are closed before that open, so sizes and bytes are read from a file at
 * rest. The helpers report trouble with non-fatal expectations, so a test runs on to its next
 * check.
 */
#include "db/schema.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "db/clock.hpp"
#include "db/database.hpp"
#include "support/temp_dir.hpp"

namespace chiplore::db {
namespace {

using testing::TempDir;

std::vector<std::string> columns(Connection& conn, const std::string& table) {
  std::vector<std::string> names;
  auto stmt = conn.prepare("SELECT name FROM pragma_table_info(?1)");
  EXPECT_TRUE(stmt);
  EXPECT_TRUE(stmt->bind(1, table));
  while (stmt->step().value()) names.push_back(stmt->column<std::string>(0).value());
  return names;
}

// The outer layer of v is success or failure, the inner one whether there was a row. Both a failed
// query and a missing row end as -999, a number that no test here expects, so the caller's
// comparison fails as well. The message is only built when the expectation fails, so error() is
// not asked of a successful result.
std::int64_t int_of(Connection& conn, const std::string& sql) {
  auto v = conn.query_value<std::int64_t>(sql);
  EXPECT_TRUE(v) << sql << ": " << v.error().message();
  return v && *v ? **v : -999;
}

// Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that cannot
// be opened reads as an empty string.
std::string bytes_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Works in two steps: a loose search for the marker, then the full pattern. A copy with a
// malformed name therefore fails the test instead of going uncounted. A name that fits is
// chiplore.sqlite3.pre-migration-20250302-064000.bak, with eight digits, a dash and six digits.
// Directory order is unspecified, so callers index the result only after checking that it has one
// element.
std::vector<std::filesystem::path> pre_migration_copies(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  const std::regex name(R"(chiplore\.sqlite3\.pre-migration-\d{8}-\d{6}\.bak)");
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string file = entry.path().filename().string();
    if (file.find(".pre-migration-") != std::string::npos) {
      EXPECT_TRUE(std::regex_match(file, name)) << file;
      found.push_back(entry.path());
    }
  }
  return found;
}

// A file as an older release left it: no later columns, the old indexes,
// `raw_json` on hands until version 2, stale totals.
void write_old_file(const std::filesystem::path& path, int version) {
  // Opened directly and not through open_database, because the plain CREATE TABLE statements below
  // would fail if the current schema were already there. The connection closes on return, before a
  // caller reads the file.
  auto conn = Connection::open(path.string());
  ASSERT_TRUE(conn);
  std::string hands =
      "CREATE TABLE hands (hand_id TEXT PRIMARY KEY, tournament_id TEXT NOT NULL, table_id TEXT, played_at TEXT,"
      " hero_name TEXT, initial_stack REAL NOT NULL DEFAULT 0, ending_stack REAL NOT NULL DEFAULT 0,"
      " net_chips REAL NOT NULL DEFAULT 0, net_ev_chips REAL, stack_bb REAL NOT NULL DEFAULT 0,"
      " bounty_won REAL NOT NULL DEFAULT 0, was_all_in INTEGER NOT NULL DEFAULT 0,"
      " winners TEXT NOT NULL DEFAULT '', source_path TEXT, imported_at TEXT NOT NULL";
  hands += version <= 1 ? ", raw_json TEXT);" : ");";
  ASSERT_TRUE(conn->execute_batch(hands));
  // The stored totals of 99 deliberately disagree with the two hands. Rebuilt totals come out as 2
  // hands, 1 all-in and 120.5 chips, so a later check can tell a rebuild from totals left alone.
  ASSERT_TRUE(conn->execute_batch(R"sql(
    CREATE TABLE tournaments (
      tournament_id TEXT NOT NULL, entry_number INTEGER NOT NULL DEFAULT 1, name TEXT NOT NULL,
      game_type TEXT, tournament_type TEXT, buyin_prizepool REAL NOT NULL DEFAULT 0,
      buyin_bounty REAL NOT NULL DEFAULT 0, buyin_fee REAL NOT NULL DEFAULT 0, buyin_total REAL NOT NULL DEFAULT 0,
      currency TEXT NOT NULL DEFAULT 'USD', total_players INTEGER, start_time TEXT, end_time TEXT,
      finish_position INTEGER, prize_amount REAL NOT NULL DEFAULT 0, re_entries INTEGER NOT NULL DEFAULT 0,
      re_entry_cost REAL, status TEXT NOT NULL DEFAULT 'Live', summary_json TEXT, source_path TEXT,
      updated_at TEXT NOT NULL, last_played_at TEXT, hands_count INTEGER NOT NULL DEFAULT 0,
      stack_chips REAL NOT NULL DEFAULT 0, stack_bb REAL NOT NULL DEFAULT 0, bounties_won REAL NOT NULL DEFAULT 0,
      bounty_count INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (tournament_id, entry_number));
    CREATE INDEX idx_hands_tournament_id ON hands(tournament_id);
    CREATE INDEX idx_tournaments_status ON tournaments(status);
    CREATE TABLE lifetime_stats (id INTEGER PRIMARY KEY CHECK (id = 1), hands_count INTEGER NOT NULL DEFAULT 0,
      all_in_count INTEGER NOT NULL DEFAULT 0, ev_chips_sum REAL NOT NULL DEFAULT 0);
    INSERT INTO lifetime_stats VALUES (1, 99, 99, 99);
    INSERT INTO hands (hand_id, tournament_id, played_at, net_ev_chips, was_all_in, imported_at)
      VALUES ('h1', '7', '2025-03-02T06:30:00Z', 120.5, 1, 'x'), ('h2', '7', '2025-03-02T06:40:00Z', NULL, 0, 'x');
    -- Finished by hands only: gains its end time from the backfill.
    INSERT INTO tournaments (tournament_id, name, status, updated_at, last_played_at)
      VALUES ('7', 'Old Cup', 'Finished', 'x', '2025-03-02T06:40:00Z');
  )sql"));
  // Only versions 0 and 1 have the column. It gets 4,000 bytes in both hands, so the migration has
  // real content to remove.
  if (version <= 1) {
    ASSERT_TRUE(conn->execute("UPDATE hands SET raw_json = ?1", std::string(4000, 'j')));
  }
  ASSERT_TRUE(conn->execute_batch(fmt::format("PRAGMA user_version = {};", version)));
}

TEST(Schema, NewFileHasTheWholeSchemaAndNoCopy) {
  TempDir dir;
  auto db = open_database(dir / "chiplore.sqlite3");
  ASSERT_TRUE(db) << db.error().chain();
  EXPECT_TRUE(pre_migration_copies(dir.path()).empty());
  auto guard = lock_connection(*db);
  Connection& conn = guard->connection();

  EXPECT_EQ(int_of(conn, "PRAGMA user_version"), 5);
  // The expected count equals the number of names listed, so one missing table lowers it, while
  // additional tables go unnoticed. The index check below works the same way; the trigger check
  // names nothing, so there an extra trigger fails too.
  EXPECT_EQ(int_of(conn, "SELECT COUNT(*) FROM sqlite_schema WHERE type = 'table' AND name IN ('settings',"
                         " 'file_imports', 'tournaments', 'hands', 'hand_players', 'hand_actions', 'hand_results',"
                         " 'bounty_awards', 'import_events', 'app_logs', 'lifetime_stats')"),
            11);
  EXPECT_EQ(int_of(conn, "SELECT COUNT(*) FROM sqlite_schema WHERE type = 'index' AND name IN ("
                         "'idx_hands_tid_played', 'idx_hands_played_at', 'idx_hands_allin', 'idx_tournaments_times',"
                         " 'idx_app_logs_at', 'idx_tournaments_accounting', 'idx_bounty_awards_hand_id')"),
            7);
  EXPECT_EQ(int_of(conn, "SELECT COUNT(*) FROM sqlite_schema WHERE type = 'trigger'"), 3);
  // The single totals row has to exist with zeros before any hand is stored.
  EXPECT_EQ(int_of(conn, "SELECT COUNT(*) FROM lifetime_stats WHERE id = 1 AND hands_count = 0 AND"
                         " all_in_count = 0 AND ev_chips_sum = 0"),
            1);

  // The later columns sit where the schema declares them, not at the end.
  const auto hands = columns(conn, "hands");
  // Positions count from 0. In a migrated file big_blind stands fourth from the end instead, so
  // column order depends on a file's past, and SQL that must work on both has to name its columns.
  ASSERT_EQ(hands.size(), 19u);
  EXPECT_EQ(hands[9], "big_blind");
  EXPECT_EQ(hands[17], "source_hash");
  const auto tournaments = columns(conn, "tournaments");
  ASSERT_EQ(tournaments.size(), 29u);
  EXPECT_EQ(tournaments[27], "accounting_date");
  EXPECT_EQ(tournaments[28], "adjusted");

  // The mended index serves the per-hand delete of bounty rows.
  auto plan = conn.prepare("EXPLAIN QUERY PLAN DELETE FROM bounty_awards WHERE hand_id = ?1");
  ASSERT_TRUE(plan);
  ASSERT_TRUE(plan->step().value());
  // Column 3 of the query plan output is the readable detail text, which names the index chosen.
  // The parameter can stay unbound because EXPLAIN QUERY PLAN does not run the delete.
  EXPECT_NE(plan->column<std::string>(3).value().find("idx_bounty_awards_hand_id"), std::string::npos);
}

TEST(Schema, ReopeningAVersion5FileMakesNoCopyAndKeepsData) {
  TempDir dir;
  const auto path = dir / "chiplore.sqlite3";
  {
    // The inner braces end the first use before the file is opened again: guard is released first,
    // as the later local, and then db.
    auto db = open_database(path);
    ASSERT_TRUE(db);
    auto guard = lock_connection(*db);
    ASSERT_TRUE(guard->execute("INSERT INTO settings (key, value) VALUES ('k', 'v')"));
  }
  auto db = open_database(path);
  ASSERT_TRUE(db) << db.error().chain();
  EXPECT_TRUE(pre_migration_copies(dir.path()).empty());
  auto guard = lock_connection(*db);
  EXPECT_EQ(guard->query_value<std::string>("SELECT value FROM settings WHERE key = 'k'").value(), "v");
}

TEST(Schema, EveryOlderVersionIsCopiedAsideThenMigrated) {
  for (int version : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(version);
    TempDir dir;
    const auto path = dir / "chiplore.sqlite3";
    write_old_file(path, version);
    // Has to be read before the open, which rewrites the file. Equality with the copy then shows
    // that the copy was taken before the migration changed anything.
    const std::string before = bytes_of(path);

    auto db = open_database(path);
    ASSERT_TRUE(db) << db.error().chain();
    const auto copies = pre_migration_copies(dir.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(bytes_of(copies[0]), before);

    auto guard = lock_connection(*db);
    Connection& conn = guard->connection();
    EXPECT_EQ(int_of(conn, "PRAGMA user_version"), 5);
    const auto hands = columns(conn, "hands");
    EXPECT_EQ(std::count(hands.begin(), hands.end(), "raw_json"), 0);
    // Appended at the end, with their defaults on existing rows.
    EXPECT_EQ(std::vector<std::string>(hands.end() - 4, hands.end()),
              (std::vector<std::string>{"big_blind", "net_bb", "net_ev_bb", "source_hash"}));
    EXPECT_EQ(columns(conn, "tournaments").back(), "adjusted");
    // Both old hands must match: big_blind was added with default 0, net_bb without a value.
    EXPECT_EQ(int_of(conn, "SELECT COUNT(*) FROM hands WHERE big_blind = 0 AND net_bb IS NULL"), 2);

    // Dropping the two old indexes belongs to the step that leaves version 0. The fixture creates
    // them for every version, so from versions 1 to 4 both are still there afterwards.
    const bool old_indexes_dropped = version <= 0;
    EXPECT_EQ(int_of(conn, "SELECT COUNT(*) FROM sqlite_schema WHERE name IN ('idx_hands_tournament_id',"
                           " 'idx_tournaments_status')"),
              old_indexes_dropped ? 0 : 2);
    // Totals rebuilt from the hands up to version 2; later versions trust theirs.
    if (version <= 2) {
      EXPECT_EQ(int_of(conn, "SELECT hands_count FROM lifetime_stats"), 2);
      EXPECT_EQ(int_of(conn, "SELECT all_in_count FROM lifetime_stats"), 1);
      // h2 has a NULL net_ev_chips, which adds nothing, so the sum is the 120.5 of h1 alone.
      EXPECT_EQ(conn.query_value<double>("SELECT ev_chips_sum FROM lifetime_stats").value(), 120.5);
    } else {
      EXPECT_EQ(int_of(conn, "SELECT hands_count FROM lifetime_stats"), 99);
    }
    // Both backfills ran: end time from the last hand, then its accounting day.
    EXPECT_EQ(conn.query_value<std::string>("SELECT end_time FROM tournaments").value(), "2025-03-02T06:40:00Z");
    // The accounting day is not simply the UTC date: an end at 06:40 on 2 March belongs to 1
    // March.
    EXPECT_EQ(conn.query_value<std::string>("SELECT accounting_date FROM tournaments").value(), "2025-03-01");
  }
}

TEST(Schema, ACopyOfTheSameSecondIsReplaced) {
  TempDir dir;
  const auto path = dir / "chiplore.sqlite3";
  write_old_file(path, 3);
  const std::string before = bytes_of(path);
  // Leftovers of an earlier failed start under every name this open may pick.
  const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  // File stamps have a resolution of one second, and the open may happen slightly later than now
  // was read. With now at 12:00:00.9 the open may already pick 12:00:01, so the names for this
  // second and the next two are all occupied.
  for (int ahead = 0; ahead < 3; ++ahead) {
    std::ofstream(path.string() + ".pre-migration-" + format_file_stamp(now + std::chrono::seconds(ahead)) + ".bak")
        << "stale";
  }
  auto db = open_database(path);
  ASSERT_TRUE(db) << db.error().chain();
  int replaced = 0;
  // Each comparison adds 0 or 1. Only the file whose stamp the open picked holds the old database;
  // the other two still say "stale", so the sum is 1.
  for (const auto& copy : pre_migration_copies(dir.path())) replaced += bytes_of(copy) == before;
  EXPECT_EQ(replaced, 1);
}

TEST(Schema, AVersion1FileLosesRawJsonAndIsVacuumed) {
  TempDir dir;
  const auto path = dir / "chiplore.sqlite3";
  write_old_file(path, 1);
  {
    auto conn = Connection::open(path.string());
    // Dropping the table puts its pages on the free list but does not shrink the file. With pages
    // of 4,096 bytes the 400,000 bytes take about 98 of them, enough to outweigh the tables and
    // indexes that the migration adds.
    ASSERT_TRUE(conn->execute_batch("CREATE TABLE filler (b BLOB); INSERT INTO filler VALUES (zeroblob(400000));"
                                    "DROP TABLE filler;"));
  }
  const auto size_before = std::filesystem::file_size(path);
  auto db = open_database(path);
  ASSERT_TRUE(db) << db.error().chain();
  {
    auto guard = lock_connection(*db);
    // In WAL mode the vacuumed pages may still sit in the log. The checkpoint moves them into the
    // main file, whose size is measured below. An empty free list then shows that the filler's
    // pages were really given back.
    ASSERT_TRUE(guard->execute_batch("PRAGMA wal_checkpoint(TRUNCATE);"));
    EXPECT_EQ(int_of(guard->connection(), "PRAGMA freelist_count"), 0);
  }
  EXPECT_LT(std::filesystem::file_size(path), size_before);
}

TEST(Schema, AnEmptyFileIsCopiedAndGetsTheWholeSchema) {
  TempDir dir;
  const auto path = dir / "chiplore.sqlite3";
  // SQLite accepts a file of zero bytes as an empty database with user_version 0. Since the file
  // exists, it is treated as an older version and copied, unlike a path with no file.
  std::ofstream(path).close();
  auto db = open_database(path);
  ASSERT_TRUE(db) << db.error().chain();
  const auto copies = pre_migration_copies(dir.path());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(copies[0]), 0u);
  auto guard = lock_connection(*db);
  EXPECT_EQ(int_of(guard->connection(), "PRAGMA user_version"), 5);
}

TEST(Schema, AFileThatIsNoDatabaseFailsWithoutACopy) {
  TempDir dir;
  const auto path = dir / "chiplore.sqlite3";
  // 600 bytes are more than SQLite's 100-byte header, so the content is judged and not the length.
  // The temporary stream closes at the end of the statement, which writes the text out before the
  // open.
  std::ofstream(path) << std::string(600, 'x');
  auto db = open_database(path);
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().message(), "file is not a database");
  EXPECT_TRUE(pre_migration_copies(dir.path()).empty());
}

TEST(Schema, TriggersKeepTheTotalsAndDeletesCascade) {
  TempDir dir;
  auto db = open_database(dir / "chiplore.sqlite3");
  ASSERT_TRUE(db);
  auto guard = lock_connection(*db);
  Connection& conn = guard->connection();
  auto totals = [&] {
    return std::make_tuple(int_of(conn, "SELECT hands_count FROM lifetime_stats"),
                           int_of(conn, "SELECT all_in_count FROM lifetime_stats"),
                           conn.query_value<double>("SELECT ev_chips_sum FROM lifetime_stats").value().value());
  };
  // Expected totals are two hands, one all-in and 10 chips, as the NULL of 'b' adds nothing. The
  // two equal bounty rows must both be accepted.
  ASSERT_TRUE(conn.execute_batch(
      "INSERT INTO hands (hand_id, tournament_id, was_all_in, net_ev_chips, imported_at) VALUES"
      " ('a', 't', 1, 10, 'x'), ('b', 't', 0, NULL, 'x');"
      "INSERT INTO hand_players (hand_id, seat_number, screen_name) VALUES ('a', 1, 'p');"
      "INSERT INTO hand_actions (hand_id, sequence, street, player, action_type) VALUES ('a', 0, 'Preflop', 'p', 'Fold');"
      "INSERT INTO hand_results (hand_id, screen_name) VALUES ('a', 'p');"
      "INSERT INTO bounty_awards (hand_id, winner, eliminated) VALUES ('a', 'p', 'q'), ('a', 'p', 'q');"));
  EXPECT_EQ(totals(), std::make_tuple(2, 1, 10.0));
  // An update leaves the hand count alone but has to take the old values out and put the new ones
  // in: all-ins go from 1 to 0 and chips from 10 to 4.
  ASSERT_TRUE(conn.execute("UPDATE hands SET was_all_in = 0, net_ev_chips = 4 WHERE hand_id = 'a'"));
  EXPECT_EQ(totals(), std::make_tuple(2, 0, 4.0));
  ASSERT_TRUE(conn.execute("DELETE FROM hands WHERE hand_id = 'a'"));
  EXPECT_EQ(totals(), std::make_tuple(1, 0, 0.0));
  // All detail rows belong to 'a', so each table must end empty. SQLite leaves foreign keys
  // unenforced by default, so cascading through them depends on a setting of the connection.
  for (const char* child : {"hand_players", "hand_actions", "hand_results", "bounty_awards"}) {
    EXPECT_EQ(int_of(conn, fmt::format("SELECT COUNT(*) FROM {}", child)), 0) << child;
  }
}

TEST(Schema, ViewHidesPlaceholdersOfTournamentsWithASummary) {
  TempDir dir;
  auto db = open_database(dir / "chiplore.sqlite3");
  ASSERT_TRUE(db);
  auto guard = lock_connection(*db);
  Connection& conn = guard->connection();
  // Tournament '1' has a summary on entry 2, which hides its entry 1. Tournament '2' has none, as
  // an empty text counts like NULL, so both of its entries stay visible.
  ASSERT_TRUE(conn.execute_batch(
      "INSERT INTO tournaments (tournament_id, entry_number, name, summary_json, updated_at) VALUES"
      " ('1', 1, 'placeholder', NULL, 'x'), ('1', 2, 'summarised', '{}', 'x'),"
      " ('2', 1, 'only hands', '', 'x'), ('2', 2, 'only hands too', NULL, 'x');"));
  std::vector<std::string> names;
  auto stmt = conn.prepare("SELECT name FROM v_tournaments ORDER BY tournament_id, entry_number");
  while (stmt->step().value()) names.push_back(stmt->column<std::string>(0).value());
  EXPECT_EQ(names, (std::vector<std::string>{"summarised", "only hands", "only hands too"}));
}

TEST(Schema, InitSchemaIsSafeToRepeat) {
  TempDir dir;
  auto db = open_database(dir / "chiplore.sqlite3");
  ASSERT_TRUE(db);
  // open_database has already brought the file up to date, so both calls must succeed without
  // adding a column or a second totals row. The guard is taken only afterwards, since init_schema
  // is given the database and not a locked connection.
  ASSERT_TRUE(init_schema(*db));
  ASSERT_TRUE(init_schema(*db));
  auto guard = lock_connection(*db);
  EXPECT_EQ(columns(guard->connection(), "hands").size(), 19u);
  EXPECT_EQ(int_of(guard->connection(), "SELECT COUNT(*) FROM lifetime_stats"), 1);
}

}  // namespace
}  // namespace chiplore::db
