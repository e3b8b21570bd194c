/*
 * Brings a database file up to the tables, columns, view and data the program expects, and sets up
 * its connections. init_schema works through a fixed sequence in one transaction: create what is
 * absent, add columns, rebuild the view, migrate, then fill end times and accounting dates. Later
 * steps use columns that earlier ones supply, so the order has to stay. The connection settings
 * are applied by separate functions, which init_schema does not call.
 */
#include "db/schema.hpp"

#include <array>
#include <span>
#include <string>

#include "db/accounting.hpp"
#include "db/migrations.hpp"

namespace chiplore::db {
namespace {

// Tables, indexes, lifetime totals and triggers. Everything is IF NOT EXISTS:
// the batch runs unchanged at every start.
constexpr std::string_view kSchemaBatch = R"sql(
CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS file_imports (
  path TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  last_size INTEGER NOT NULL DEFAULT 0,
  modified_ms INTEGER NOT NULL DEFAULT 0,
  last_seen_at TEXT NOT NULL,
  status TEXT NOT NULL,
  error TEXT
);
CREATE TABLE IF NOT EXISTS tournaments (
  tournament_id TEXT NOT NULL,
  entry_number INTEGER NOT NULL DEFAULT 1,
  name TEXT NOT NULL,
  game_type TEXT,
  tournament_type TEXT,
  buyin_prizepool REAL NOT NULL DEFAULT 0,
  buyin_bounty REAL NOT NULL DEFAULT 0,
  buyin_fee REAL NOT NULL DEFAULT 0,
  buyin_total REAL NOT NULL DEFAULT 0,
  currency TEXT NOT NULL DEFAULT 'USD',
  total_players INTEGER,
  start_time TEXT,
  end_time TEXT,
  finish_position INTEGER,
  prize_amount REAL NOT NULL DEFAULT 0,
  re_entries INTEGER NOT NULL DEFAULT 0,
  re_entry_cost REAL,
  status TEXT NOT NULL DEFAULT 'Live',
  summary_json TEXT,
  source_path TEXT,
  updated_at TEXT NOT NULL,
  last_played_at TEXT,
  hands_count INTEGER NOT NULL DEFAULT 0,
  stack_chips REAL NOT NULL DEFAULT 0,
  stack_bb REAL NOT NULL DEFAULT 0,
  bounties_won REAL NOT NULL DEFAULT 0,
  bounty_count INTEGER NOT NULL DEFAULT 0,
  accounting_date TEXT,
  adjusted INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (tournament_id, entry_number)
);
CREATE TABLE IF NOT EXISTS hands (
  hand_id TEXT PRIMARY KEY,
  tournament_id TEXT NOT NULL,
  table_id TEXT,
  played_at TEXT,
  hero_name TEXT,
  initial_stack REAL NOT NULL DEFAULT 0,
  ending_stack REAL NOT NULL DEFAULT 0,
  net_chips REAL NOT NULL DEFAULT 0,
  net_ev_chips REAL,
  big_blind REAL NOT NULL DEFAULT 0,
  net_bb REAL,
  net_ev_bb REAL,
  stack_bb REAL NOT NULL DEFAULT 0,
  bounty_won REAL NOT NULL DEFAULT 0,
  was_all_in INTEGER NOT NULL DEFAULT 0,
  winners TEXT NOT NULL DEFAULT '',
  source_path TEXT,
  source_hash TEXT,
  imported_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS hand_players (
  hand_id TEXT NOT NULL,
  seat_number INTEGER NOT NULL,
  screen_name TEXT NOT NULL,
  initial_stack REAL NOT NULL DEFAULT 0,
  initial_bounty REAL,
  is_hero INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (hand_id, seat_number),
  FOREIGN KEY (hand_id) REFERENCES hands(hand_id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS hand_actions (
  hand_id TEXT NOT NULL,
  sequence INTEGER NOT NULL,
  street TEXT NOT NULL,
  player TEXT NOT NULL,
  action_type TEXT NOT NULL,
  amount REAL,
  PRIMARY KEY (hand_id, sequence),
  FOREIGN KEY (hand_id) REFERENCES hands(hand_id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS hand_results (
  hand_id TEXT NOT NULL,
  screen_name TEXT NOT NULL,
  ending_stack REAL NOT NULL DEFAULT 0,
  net_result_chips REAL NOT NULL DEFAULT 0,
  ending_bounty REAL,
  net_result_bounty REAL,
  bounties_won_count INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (hand_id, screen_name),
  FOREIGN KEY (hand_id) REFERENCES hands(hand_id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS bounty_awards (
  hand_id TEXT NOT NULL,
  winner TEXT NOT NULL,
  eliminated TEXT NOT NULL,
  amount REAL NOT NULL DEFAULT 0,
  FOREIGN KEY (hand_id) REFERENCES hands(hand_id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS import_events (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  at TEXT NOT NULL,
  kind TEXT NOT NULL,
  path TEXT NOT NULL,
  status TEXT NOT NULL,
  message TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS app_logs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  at TEXT NOT NULL,
  level TEXT NOT NULL,
  source TEXT NOT NULL,
  message TEXT NOT NULL,
  details TEXT
);
CREATE INDEX IF NOT EXISTS idx_hands_tid_played ON hands(tournament_id, played_at);
CREATE INDEX IF NOT EXISTS idx_hands_played_at ON hands(played_at);
CREATE INDEX IF NOT EXISTS idx_hands_allin ON hands(was_all_in) WHERE was_all_in = 1;
CREATE INDEX IF NOT EXISTS idx_tournaments_times ON tournaments(end_time, start_time, last_played_at);
CREATE INDEX IF NOT EXISTS idx_app_logs_at ON app_logs(at);
-- Storing a hand again deletes its bounty rows by hand id; without this
-- index every such delete scans the whole table.
CREATE INDEX IF NOT EXISTS idx_bounty_awards_hand_id ON bounty_awards(hand_id);
CREATE TABLE IF NOT EXISTS lifetime_stats (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  hands_count INTEGER NOT NULL DEFAULT 0,
  all_in_count INTEGER NOT NULL DEFAULT 0,
  ev_chips_sum REAL NOT NULL DEFAULT 0
);
INSERT OR IGNORE INTO lifetime_stats (id, hands_count, all_in_count, ev_chips_sum) VALUES (1, 0, 0, 0);
CREATE TRIGGER IF NOT EXISTS trg_hands_ai AFTER INSERT ON hands
BEGIN
  UPDATE lifetime_stats SET
    hands_count = hands_count + 1,
    all_in_count = all_in_count + (CASE WHEN NEW.was_all_in = 1 THEN 1 ELSE 0 END),
    ev_chips_sum = ev_chips_sum + COALESCE(NEW.net_ev_chips, 0)
  WHERE id = 1;
END;
CREATE TRIGGER IF NOT EXISTS trg_hands_ad AFTER DELETE ON hands
BEGIN
  UPDATE lifetime_stats SET
    hands_count = hands_count - 1,
    all_in_count = all_in_count - (CASE WHEN OLD.was_all_in = 1 THEN 1 ELSE 0 END),
    ev_chips_sum = ev_chips_sum - COALESCE(OLD.net_ev_chips, 0)
  WHERE id = 1;
END;
CREATE TRIGGER IF NOT EXISTS trg_hands_au AFTER UPDATE ON hands
BEGIN
  UPDATE lifetime_stats SET
    all_in_count = all_in_count - (CASE WHEN OLD.was_all_in = 1 THEN 1 ELSE 0 END)
                                + (CASE WHEN NEW.was_all_in = 1 THEN 1 ELSE 0 END),
    ev_chips_sum = ev_chips_sum - COALESCE(OLD.net_ev_chips, 0) + COALESCE(NEW.net_ev_chips, 0)
  WHERE id = 1;
END;
)sql";

// Rebuilt at every start so its column list follows the current table.
constexpr std::string_view kViewBatch = R"sql(
DROP VIEW IF EXISTS v_tournaments;
CREATE VIEW v_tournaments AS
  SELECT t.* FROM tournaments t
  WHERE NOT (
    (t.summary_json IS NULL OR t.summary_json = '')
    AND EXISTS (
      SELECT 1 FROM tournaments s
      WHERE s.tournament_id = t.tournament_id
        AND s.summary_json IS NOT NULL AND s.summary_json <> ''
    )
  );
CREATE INDEX IF NOT EXISTS idx_tournaments_accounting ON tournaments(accounting_date);
)sql";

struct ColumnUpgrade {
  std::string_view table;
  std::string_view column;
  // SQLite refuses to add a NOT NULL column without a non-null default, so big_blind and adjusted
  // carry DEFAULT 0; the nullable columns read as NULL in old rows.
  std::string_view declaration;
};

// Columns that files of older versions lack, appended in this order.
constexpr std::array<ColumnUpgrade, 6> kColumnUpgrades{{
    {"hands", "big_blind", "REAL NOT NULL DEFAULT 0"},
    {"hands", "net_bb", "REAL"},
    {"hands", "net_ev_bb", "REAL"},
    {"hands", "source_hash", "TEXT"},
    {"tournaments", "accounting_date", "TEXT"},
    {"tournaments", "adjusted", "INTEGER NOT NULL DEFAULT 0"},
}};

// Applied in this order right after the connection opens.
constexpr std::array<std::string_view, 6> kConnectionSettings{{
    "PRAGMA journal_mode = WAL;",
    "PRAGMA foreign_keys = ON;",
    "PRAGMA synchronous = NORMAL;",
    "PRAGMA temp_store = MEMORY;",
    "PRAGMA cache_size = -65536;",
    "PRAGMA mmap_size = 268435456;",
}};

// One delete for each table whose rows refer to hands; a new table of that kind needs its own line
// here. A row stays when its hand exists, so a second run finds nothing to delete.
constexpr std::string_view kClearOrphans = R"sql(
DELETE FROM hand_players WHERE NOT EXISTS (SELECT 1 FROM hands h WHERE h.hand_id = hand_players.hand_id);
DELETE FROM hand_actions WHERE NOT EXISTS (SELECT 1 FROM hands h WHERE h.hand_id = hand_actions.hand_id);
DELETE FROM hand_results WHERE NOT EXISTS (SELECT 1 FROM hands h WHERE h.hand_id = hand_results.hand_id);
DELETE FROM bounty_awards WHERE NOT EXISTS (SELECT 1 FROM hands h WHERE h.hand_id = bounty_awards.hand_id);
)sql";

// Works on each entry by itself: a finished entry takes its own last hand time, and one without
// such a time keeps its null. Filled rows no longer match, so repeating it changes nothing.
constexpr std::string_view kEndTimeBackfill =
    "UPDATE tournaments SET end_time = last_played_at "
    "WHERE end_time IS NULL AND last_played_at IS NOT NULL "
    "AND (status = 'Finished' OR finish_position IS NOT NULL)";

}  // namespace

// The journal setting must stay first in kConnectionSettings: this takes the front element and
// apply_settings_but_journal skips it. An in-memory database keeps its own journal mode and the
// call still succeeds, since execute_batch discards the row that reports the mode.
Result<void> apply_journal_setting(Connection& conn) { return conn.execute_batch(kConnectionSettings.front()); }

// Must run outside a transaction: SQLite ignores a change of foreign_keys inside one, and without
// that setting deleting a hand would not cascade to its seats, actions, results and awards.
Result<void> apply_settings_but_journal(Connection& conn) {
  for (std::string_view setting : std::span(kConnectionSettings).subspan(1)) {
    if (auto done = conn.execute_batch(setting); !done) return done;
  }
  return {};
}

Result<void> apply_connection_settings(Connection& conn) {
  if (auto done = apply_journal_setting(conn); !done) return done;
  return apply_settings_but_journal(conn);
}

// Opens no transaction. Outside one the four deletes commit separately, so a failure part way
// keeps the earlier ones.
Result<void> clear_orphaned_hand_rows(Connection& conn) {
  return conn.execute_batch(kClearOrphans);
}

Result<void> ensure_column(Connection& conn, std::string_view table, std::string_view column,
                           std::string_view declaration) {
  auto stmt = conn.query(fmt::format("PRAGMA table_info({})", table));
  if (!stmt) return fail(std::move(stmt.error()));
  for (;;) {
    auto row = (*stmt)->step();
    if (!row) return fail(std::move(row.error()));
    if (!*row) break;
    auto name = (*stmt)->column<std::string>(1);
    if (!name) return fail(std::move(name.error()));
    // The comparison heeds case while SQLite's column names do not, so `column` must be spelled as
    // the table spells it.
    if (*name == column) return {};
  }
  // An absent table also ends up here, because table_info gives no rows for it, and the ALTER then
  // fails. init_schema therefore has to create the tables first.
  return conn.execute_batch(fmt::format("ALTER TABLE {} ADD COLUMN {} {};", table, column, declaration));
}

Result<void> init_schema(Connection& conn) {
  bool vacuum_due = false;
  {
    // Immediate mode takes the write lock at the start, so a competing writer shows up here and
    // not halfway through. An early return below destroys tx, which rolls back.
    auto tx = Transaction::begin(conn, Transaction::Mode::Immediate);
    if (!tx) return fail(std::move(tx.error()));
    // The batch also sets up lifetime_stats: its single row is inserted once and left alone at
    // later starts, while the triggers adjust it. Inserting an all-in hand with net_ev_chips 120
    // adds 1 hand, 1 all-in and 120 chips; deleting it takes the same away.
    if (auto done = conn.execute_batch(kSchemaBatch); !done) return done;
    // CREATE TABLE IF NOT EXISTS does not alter a table that is already there, so an older file
    // gets its new columns from this loop. In a new file the columns exist and nothing is added.
    for (const ColumnUpgrade& upgrade : kColumnUpgrades) {
      if (auto done = ensure_column(conn, upgrade.table, upgrade.column, upgrade.declaration); !done) return done;
    }
    // Has to follow the column loop: its index on accounting_date would fail on an older
    // tournaments table. The view hides an entry without a summary when another entry of the same
    // tournament has one; if entry 1 has none and entry 2 does, only entry 2 appears, and if
    // neither does, both appear.
    if (auto done = conn.execute_batch(kViewBatch); !done) return done;
    auto migrated = run_migrations(conn);
    if (!migrated) return fail(std::move(migrated.error()));
    vacuum_due = *migrated;
    // Runs before the accounting dates are recomputed, so that step finds the filled end times.
    if (auto done = conn.execute(kEndTimeBackfill); !done) return fail(std::move(done.error()));
    if (auto done = recompute_accounting_dates(conn, true); !done) return fail(std::move(done.error()));
    if (auto done = tx->commit(); !done) return done;
  }
  // VACUUM cannot run inside a transaction, hence its place after the block. If it fails the error
  // is returned although the schema changes are already committed.
  if (vacuum_due) return conn.execute_batch("VACUUM;");
  return {};
}

Result<void> init_schema(const Database& db) {
  auto guard = lock_connection(db);
  if (!guard) return fail(std::move(guard.error()));
  // guard stays alive until this returns, so the lock also covers the vacuum.
  return init_schema(guard->connection());
}

}  // namespace chiplore::db
