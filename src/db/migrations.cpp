/*
 * Brings an older database up to date by reading the version number stored in the file and
 * running, oldest first, the steps that version still needs. The steps fall through: a file at
 * version 1 skips the index drop, then runs the column, totals and orphan steps. A failed step
 * returns before the new version is written, so a rollback by the caller leaves the old number in
 * place.
 */
#include "db/migrations.hpp"

#include "db/schema.hpp"

namespace chiplore::db {
namespace {

// Column 1 of table_info is the column's name; a missing table gives no rows, hence false.
Result<bool> hands_has_raw_json(Connection& conn) {
  auto stmt = conn.query("PRAGMA table_info(hands)");
  if (!stmt) return fail(std::move(stmt.error()));
  for (;;) {
    auto row = (*stmt)->step();
    if (!row) return fail(std::move(row.error()));
    if (!*row) return false;
    auto name = (*stmt)->column<std::string>(1);
    if (!name) return fail(std::move(name.error()));
    if (*name == "raw_json") return true;
  }
}

// Over no hands SUM gives NULL, which COALESCE turns into 0.
constexpr std::string_view kRebuildTotals =
    "UPDATE lifetime_stats SET "
    "hands_count = (SELECT COUNT(*) FROM hands), "
    "all_in_count = (SELECT COUNT(*) FROM hands WHERE was_all_in = 1), "
    "ev_chips_sum = (SELECT COALESCE(SUM(net_ev_chips), 0) FROM hands) "
    "WHERE id = 1";

}  // namespace

Result<std::int64_t> read_user_version(Connection& conn) {
  auto version = conn.query_value<std::int64_t>("PRAGMA user_version");
  if (!version) return fail(std::move(version.error()));
  if (!*version) return fail("PRAGMA user_version returned no row");
  return **version;
}

Result<bool> run_migrations(Connection& conn) {
  auto version = read_user_version(conn);
  if (!version) return fail(std::move(version.error()));
  const std::int64_t v = *version;
  bool vacuum_due = false;

  if (v <= 0) {
    auto done = conn.execute_batch(
        "DROP INDEX IF EXISTS idx_hands_tournament_id; DROP INDEX IF EXISTS idx_tournaments_status;");
    if (!done) return fail(std::move(done.error()));
  }
  if (v <= 1) {
    auto has = hands_has_raw_json(conn);
    if (!has) return fail(std::move(has.error()));
    if (*has) {
      if (auto done = conn.execute_batch("ALTER TABLE hands DROP COLUMN raw_json;"); !done) {
        return fail(std::move(done.error()));
      }
      // Dropping a column frees pages without shrinking the file, and SQLite refuses VACUUM inside
      // a transaction, so the need is only reported.
      vacuum_due = true;
    }
  }
  if (v <= 2) {
    if (auto done = conn.execute(kRebuildTotals); !done) return fail(std::move(done.error()));
  }
  if (v <= 4) {
    if (auto done = clear_orphaned_hand_rows(conn); !done) return fail(std::move(done.error()));
    // The version is a fixed number; it goes into the text because pragmas take no parameters.
    if (auto done = conn.execute_batch(fmt::format("PRAGMA user_version = {};", kSchemaVersion)); !done) {
      return fail(std::move(done.error()));
    }
  }
  return vacuum_due;
}

}  // namespace chiplore::db
