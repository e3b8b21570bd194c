/*
 * Carries out manual changes to tournament entries (adjust, reset, delete) and the clearing of all
 * stored data. Each entry change checks its key, then hands a lambda to correct_entry, which runs
 * it under the connection lock in one transaction and writes an import event after the commit.
 * Reset, delete and clear first take a backup, and must do so before locking because create_backup
 * takes the same mutex itself. Adjust overwrites columns with the user's values, while reset
 * rebuilds the entry from the summary JSON kept in its row.
 */
#include "chiplore/ascii.hpp"
#include "chiplore/white_space.hpp"
#include "db/corrections.hpp"

#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "db/accounting.hpp"
#include "db/backup.hpp"
#include "db/clock.hpp"
#include "db/hand_queries.hpp"
#include "db/import_log.hpp"
#include "db/refresh_tournament.hpp"
#include "db/store_summary.hpp"
#include "tournament_summary_core/summary.hpp"

namespace chiplore::db {
namespace {

// Used by reset as well as delete, so a backup with this label can come from either.
constexpr std::string_view kBackupBeforeEntryChange = "pre-delete-tournament";
constexpr std::string_view kBackupBeforeClear = "pre-clear-data";

// Parameters ?3 to ?19 follow the field order of AdjustedColumns, so the two must change together.
// The stored summary_json is not touched, which is what lets a later reset return to the imported
// values.
constexpr std::string_view kAdjustEntry =
    "UPDATE tournaments SET name = ?3, game_type = ?4, tournament_type = ?5, status = ?6, buyin_total = ?7, "
    "buyin_bounty = ?8, buyin_fee = ?9, buyin_prizepool = ?10, currency = ?11, total_players = ?12, "
    "finish_position = ?13, prize_amount = ?14, bounties_won = ?15, bounty_count = ?16, start_time = ?17, "
    "end_time = ?18, re_entry_cost = 0, updated_at = ?19, adjusted = 1 "
    "WHERE tournament_id = ?1 AND entry_number = ?2";

// Clearing, in this order: the hand detail before the hands, then the rest.
constexpr std::string_view kClearStatements[] = {
    "DELETE FROM bounty_awards",
    "DELETE FROM hand_results",
    "DELETE FROM hand_actions",
    "DELETE FROM hand_players",
    "DELETE FROM hands",
    "DELETE FROM tournaments",
    "DELETE FROM file_imports",
    "DELETE FROM import_events",
    "UPDATE lifetime_stats SET hands_count = 0, all_in_count = 0, ev_chips_sum = 0 WHERE id = 1",
};

struct EntryKey {
  std::string id;  // trimmed
  std::int64_t entry = 0;
};

// Trims before testing, so an id of white space alone is refused. Entry numbers start at 1, and a
// bad key fails before any backup or lock.
Result<EntryKey> entry_key(std::string_view tournament_id, std::int64_t entry_number) {
  EntryKey key{std::string(unicode::trim(tournament_id)), entry_number};
  if (key.id.empty()) return fail("tournament id is required");
  if (key.entry < 1) return fail("entry number must be at least 1");
  return key;
}

std::unexpected<Error> not_found(const EntryKey& key) {
  return fail("tournament {} [{}] was not found", excerpt(key.id), key.entry);
}

// The event is a note about a change that has already committed: a failure
// to write it must not turn the change into a reported failure. It leaves a
// warning in the application log instead, so the gap in the feed is explained.
void record_event(const Database& db, const EntryKey& key, std::string_view message) {
  // The event's path argument carries the entry instead of a file, for example "123:2" for entry 2
  // of tournament 123.
  const std::string entry = fmt::format("{}:{}", key.id, key.entry);
  auto written = add_import_event(db, "adjustment", std::filesystem::path(entry), "ok", message);
  if (written) return;
  (void)add_app_log(db, "warn", "adjustment", "correction done but its import event could not be written",
                    fmt::format("entry={}; event={}; error={}", entry, message, written.error().chain()));
}

// Missing, empty and blank text all become none, so such a column is stored as NULL in each case.
std::optional<std::string> trimmed_or_none(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view t = unicode::trim(*text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// Negative amounts and counts are raised to 0 rather than refused.
template <class T>
T at_least_zero(T value) {
  return value < T{0} ? T{0} : value;
}

// The column values of a correction (everything but the key).
struct AdjustedColumns {
  std::string name;
  std::optional<std::string> game_type, tournament_type;
  std::string status;
  double buyin_total = 0, buyin_bounty = 0, buyin_fee = 0, buyin_prizepool = 0;
  std::string currency;
  std::optional<std::int64_t> total_players, finish_position;
  double prize_amount = 0, bounties_won = 0;
  std::int64_t bounty_count = 0;
  std::optional<std::string> start_time, end_time;
  std::string updated_at;
};

// Turns the user's input into column values without touching the database. A blank status is the
// one input refused; other blanks get a default or NULL.
Result<AdjustedColumns> adjusted_columns(const models::TournamentAdjustment& a, const EntryKey& key) {
  AdjustedColumns c;
  c.status = std::string(unicode::trim(a.status));
  if (c.status.empty()) return fail("status is required");
  // Any letter case of these two is stored in one spelling, which the end time test below relies
  // on. Other statuses are kept as typed, only trimmed.
  if (ascii::iequals(c.status, "finished")) c.status = "Finished";
  if (ascii::iequals(c.status, "live")) c.status = "Live";

  c.name = std::string(unicode::trim(a.name));
  if (c.name.empty()) c.name = "Tournament #" + key.id;
  c.game_type = trimmed_or_none(a.game_type);
  c.tournament_type = trimmed_or_none(a.tournament_type);
  c.buyin_total = at_least_zero(a.buy_in);
  c.buyin_bounty = at_least_zero(a.bounty_buy_in);
  c.buyin_fee = at_least_zero(a.fee);
  // Derived from the parts already raised to 0, so a negative fee cannot enlarge the pool. A
  // buy-in of 11 with bounty 5 and fee 1 leaves 5; a buy-in of 10 with bounty 8 and fee 3 would
  // give -1 and is stored as 0.
  c.buyin_prizepool = at_least_zero(c.buyin_total - c.buyin_bounty - c.buyin_fee);
  c.currency = std::string(unicode::trim(a.currency));
  if (c.currency.empty()) c.currency = "USD";
  c.total_players = a.total_players;
  c.finish_position = a.finish_position;
  c.prize_amount = at_least_zero(a.prize_amount);
  c.bounties_won = at_least_zero(a.bounties_won);
  c.bounty_count = at_least_zero(a.bounty_count);
  c.updated_at = now_rfc3339();
  c.start_time = a.start_time;
  c.end_time = a.end_time;
  // A finished entry without an end time is taken to end now, with the same stamp as updated_at,
  // which therefore has to be set first.
  if (!c.end_time && c.status == "Finished") c.end_time = c.updated_at;
  return c;
}

// The entry's own accounting day, from its end, else start, else last hand time.
Result<void> write_entry_accounting_day(Connection& conn, const EntryKey& key) {
  auto settings = load_accounting_settings(conn);
  if (!settings) return fail(std::move(settings.error()));
  // Read back from the row, because last_played_at is not part of a correction. Running after the
  // update in the same transaction, it sees the corrected times.
  auto instant = conn.query_value<std::optional<std::string>>(
      "SELECT COALESCE(end_time, start_time, last_played_at) FROM tournaments "
      "WHERE tournament_id = ?1 AND entry_number = ?2",
      key.id, key.entry);
  if (!instant) return fail(std::move(instant.error()));
  std::optional<std::string> day;
  // With all three times NULL the day stays empty, and the update below then clears any earlier
  // accounting date.
  if (*instant && **instant) day = accounting_date_for(***instant, settings->zone, settings->day_boundary_hour);
  auto written = conn.execute(
      "UPDATE tournaments SET accounting_date = ?3 WHERE tournament_id = ?1 AND entry_number = ?2", key.id,
      key.entry, day);
  if (!written) return fail(std::move(written.error()));
  return {};
}

// A correction of one entry: `change` runs on the locked connection inside
// one transaction, and once that has committed the entry's import event is
// written.
template <class Change>
Result<void> correct_entry(const Database& db, const EntryKey& key, std::string_view event, Change&& change) {
  {
    // The enclosing block releases the guard before record_event runs, since that works from the
    // Database and not from this held connection.
    auto guard = lock_connection(db);
    if (!guard) return fail(std::move(guard.error()));
    Connection& conn = guard->connection();
    auto tx = Transaction::begin(conn);
    if (!tx) return fail(std::move(tx.error()));
    // A failed change returns before the commit and before the event, so the feed lists only
    // changes that were committed.
    if (auto changed = change(conn); !changed) return changed;
    if (auto done = tx->commit(); !done) return fail(std::move(done.error()));
  }
  record_event(db, key, event);
  return {};
}

}  // namespace

Result<void> adjust_tournament_row(const Database& db, const models::TournamentAdjustment& adjustment) {
  auto key = entry_key(adjustment.tournament_id, adjustment.entry_number);
  if (!key) return fail(std::move(key.error()));
  // Key and values are both checked before the lock is taken, so refused input never opens a
  // transaction.
  auto columns = adjusted_columns(adjustment, *key);
  if (!columns) return fail(std::move(columns.error()));
  const AdjustedColumns& c = *columns;
  return correct_entry(db, *key, "updated tournament", [&](Connection& conn) -> Result<void> {
    auto changed = conn.execute(kAdjustEntry, key->id, key->entry, c.name, c.game_type, c.tournament_type, c.status,
                                c.buyin_total, c.buyin_bounty, c.buyin_fee, c.buyin_prizepool, c.currency,
                                c.total_players, c.finish_position, c.prize_amount, c.bounties_won, c.bounty_count,
                                c.start_time, c.end_time, c.updated_at);
    if (!changed) return fail(std::move(changed.error()));
    // SQLite also counts matched rows whose values stay the same, so 0 means that the entry does
    // not exist.
    if (*changed == 0) return not_found(*key);
    return write_entry_accounting_day(conn, *key);
  });
}

Result<void> reset_tournament_row(const Database& db, std::string_view tournament_id, std::int64_t entry_number) {
  auto key = entry_key(tournament_id, entry_number);
  if (!key) return fail(std::move(key.error()));
  // Taken before the entry is looked up, so a reset that then fails still leaves its backup
  // behind.
  if (auto backup = create_backup(db, kBackupBeforeEntryChange); !backup) return fail(std::move(backup.error()));
  return correct_entry(db, *key, "reset tournament to imported summary", [&](Connection& conn) -> Result<void> {
    std::optional<std::string> summary_json, source_path;
    {
      // The statement lives only in this block, so reading has ended before the same row is
      // rewritten. The two texts are moved out to outlive it.
      auto stmt = conn.query(
          "SELECT summary_json, source_path FROM tournaments WHERE tournament_id = ?1 AND entry_number = ?2", key->id,
          key->entry);
      if (!stmt) return fail(std::move(stmt.error()));
      auto row = (*stmt)->step();
      if (!row) return fail(std::move(row.error()));
      if (!*row) return not_found(*key);
      auto json = (*stmt)->column<std::optional<std::string>>(0);
      if (!json) return fail(std::move(json.error()));
      auto path = (*stmt)->column<std::optional<std::string>>(1);
      if (!path) return fail(std::move(path.error()));
      summary_json = std::move(*json);
      source_path = std::move(*path);
    }
    // An entry with NULL or blank JSON has nothing to go back to and is left as it is.
    if (!summary_json || unicode::trim(*summary_json).empty()) {
      return fail("tournament {} [{}] has no imported summary to reset to", excerpt(key->id), key->entry);
    }
    auto summary = tsum::summary_from_json(*summary_json);
    if (!summary) {
      return fail(std::move(summary.error())
                      .context(fmt::format("stored imported summary for {} [{}] is invalid", key->id, key->entry)));
    }
    // One summary can describe several entries, so the one with the requested number is picked. It
    // is moved out because the list of rows is gone after the loop.
    std::optional<SummaryEntryRow> entry;
    for (SummaryEntryRow& row : summary_entry_rows(*summary)) {
      if (row.entry_number == key->entry) {
        entry = std::move(row);
        break;
      }
    }
    // The summary may be readable and still lack this entry; failing here keeps the row unchanged.
    if (!entry) return fail("stored imported summary has no entry {} for tournament {}", key->entry, excerpt(key->id));

    // These values belong to the tournament as a whole, while the row picked above holds what is
    // particular to the entry.
    const SummaryTournamentValues values = summary_tournament_values(*summary, key->id);
    // The same JSON text and source path are passed back in, with a NULL path given as empty text.
    auto rewritten = rewrite_summary_entry(conn, key->id, values, *entry, *summary_json, source_path.value_or(""),
                                           now_rfc3339());
    if (!rewritten) return fail(std::move(rewritten.error()));
    // Runs on the same connection before the commit, so the reset is not committed if the refresh
    // fails.
    return refresh_tournament(conn, key->id);
  });
}

Result<void> delete_tournament_row(const Database& db, std::string_view tournament_id, std::int64_t entry_number) {
  auto key = entry_key(tournament_id, entry_number);
  if (!key) return fail(std::move(key.error()));
  if (auto backup = create_backup(db, kBackupBeforeEntryChange); !backup) return fail(std::move(backup.error()));
  return correct_entry(db, *key, "deleted tournament", [&](Connection& conn) -> Result<void> {
    auto deleted = conn.execute("DELETE FROM tournaments WHERE tournament_id = ?1 AND entry_number = ?2", key->id,
                                key->entry);
    if (!deleted) return fail(std::move(deleted.error()));
    if (*deleted == 0) return not_found(*key);
    // Counted after the delete in the same transaction, so the removed entry is no longer
    // included. With entries 1 and 2, deleting 2 leaves a count of 1 and the hands stay; deleting
    // 1 as well gives 0 and the hands go too.
    auto left = conn.query_value<std::int64_t>("SELECT COUNT(*) FROM tournaments WHERE tournament_id = ?1", key->id);
    if (!left) return fail(std::move(left.error()));
    if (left->value_or(0) == 0) {
      // Seats, actions, results and bounty awards go with the hands.
      auto gone = conn.execute("DELETE FROM hands WHERE tournament_id = ?1", key->id);
      if (!gone) return fail(std::move(gone.error()));
      return {};
    }
    // Hands are tied to the tournament id and not to an entry, so they remain for the other
    // entries and the tournament is refreshed.
    return refresh_tournament(conn, key->id);
  });
}

// Does not go through correct_entry: there is no single entry to name, and import_events is itself
// emptied. The settings table is not in the list, so the stored configuration survives.
Result<void> clear_all_data(const Database& db) {
  if (auto backup = create_backup(db, kBackupBeforeClear); !backup) return fail(std::move(backup.error()));
  auto guard = lock_connection(db);
  if (!guard) return fail(std::move(guard.error()));
  Connection& conn = guard->connection();
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));
  // All statements share one transaction, so a failure part way returns before the commit instead
  // of leaving some tables emptied and others not.
  for (std::string_view sql : kClearStatements) {
    if (auto done = conn.execute(sql); !done) return fail(std::move(done.error()));
  }
  return tx->commit();
}

}  // namespace chiplore::db
