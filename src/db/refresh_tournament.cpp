/*
 * Gathers a tournament's figures with several reads, then writes them back with one or two
 * updates. read_hand_figures totals the hands and takes the last stack, chosen_time settles the
 * instant from which the accounting day is derived, and refresh_tournament joins these with the
 * representative entry's number. The reads come before the writes, so the updates cannot influence
 * the values being stored. The first error ends the run, which can leave the times written without
 * the figures until the caller rolls back.
 */
#include "db/refresh_tournament.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "db/accounting.hpp"
#include "db/clock.hpp"
#include "db/row_reader.hpp"

namespace chiplore::db {
namespace {

// The hero's bounties of a hand count as the result row's own count when it
// has one, else as one bounty when the hand won bounty money.
constexpr std::string_view kHandFigures =
    "SELECT COUNT(*), MAX(h.played_at), COALESCE(SUM(h.bounty_won), 0), "
    "COALESCE(SUM(CASE WHEN r.bounties_won_count > 0 THEN r.bounties_won_count "
    "WHEN h.bounty_won > 0 THEN 1 ELSE 0 END), 0) "
    "FROM hands h LEFT JOIN hand_results r ON r.hand_id = h.hand_id AND r.screen_name = h.hero_name "
    "WHERE h.tournament_id = ?1";

// A hand without a played time is ordered by its import time, so it can still supply the last
// stack.
constexpr std::string_view kLastStack =
    "SELECT ending_stack, stack_bb FROM hands WHERE tournament_id = ?1 "
    "ORDER BY COALESCE(played_at, imported_at) DESC LIMIT 1";

// Entries with a finishing place first, the best place first; then the
// highest entry number.
constexpr std::string_view kRepresentativeEntry =
    "SELECT entry_number FROM tournaments WHERE tournament_id = ?1 "
    "ORDER BY (finish_position IS NULL), finish_position ASC, entry_number DESC LIMIT 1";

// Looks over all entries of the tournament, so an end time known for one entry serves the others
// too.
constexpr std::string_view kKnownEndTime =
    "SELECT end_time FROM tournaments WHERE tournament_id = ?1 AND end_time IS NOT NULL LIMIT 1";

constexpr std::string_view kKnownStartTime =
    "SELECT start_time FROM tournaments WHERE tournament_id = ?1 AND start_time IS NOT NULL LIMIT 1";

// One finished entry makes the whole tournament finished, and a finishing place is enough even
// while the status says otherwise.
constexpr std::string_view kFinished =
    "SELECT EXISTS(SELECT 1 FROM tournaments WHERE tournament_id = ?1 "
    "AND (status = 'Finished' OR finish_position IS NOT NULL))";

constexpr std::string_view kUpdateTimes =
    "UPDATE tournaments SET end_time = COALESCE(end_time, ?2), accounting_date = ?3, updated_at = ?4 "
    "WHERE tournament_id = ?1";

// One statement covers all entries, so figures left on a former representative are cleared in the
// same pass. With entries 1 and 2, representative 2 and 40 hands, entry 1 gets 0 and entry 2 gets
// 40: a sum over the entries counts each hand once.
constexpr std::string_view kUpdateFigures =
    "UPDATE tournaments SET "
    "hands_count = CASE WHEN entry_number = ?2 THEN ?3 ELSE 0 END, "
    "last_played_at = CASE WHEN entry_number = ?2 THEN ?4 ELSE NULL END, "
    "bounties_won = CASE WHEN entry_number = ?2 THEN ?5 ELSE 0 END, "
    "bounty_count = CASE WHEN entry_number = ?2 THEN ?6 ELSE 0 END, "
    "stack_chips = CASE WHEN entry_number = ?2 THEN ?7 ELSE 0 END, "
    "stack_bb = CASE WHEN entry_number = ?2 THEN ?8 ELSE 0 END "
    "WHERE tournament_id = ?1";

struct HandFigures {
  std::int64_t hands_count = 0;
  std::optional<std::string> last_played_at;
  double bounties_won = 0.0;
  std::int64_t bounty_count = 0;
  double stack_chips = 0.0;
  double stack_bb = 0.0;
};

Result<HandFigures> read_hand_figures(Connection& conn, std::string_view tournament_id) {
  HandFigures figures;
  {
    auto stmt = conn.query(kHandFigures, tournament_id);
    if (!stmt) return fail(std::move(stmt.error()));
    auto row = (*stmt)->step();
    if (!row) return fail(std::move(row.error()));
    // An aggregate without GROUP BY gives a row even when no hand matches: the count is 0 and the
    // last time is null, hence the optional field.
    if (*row) {
      RowReader read(**stmt);
      read(0, figures.hands_count)(1, figures.last_played_at)(2, figures.bounties_won)(3, figures.bounty_count);
      if (!read.ok()) return fail(read.take_error());
    }
  }
  auto stmt = conn.query(kLastStack, tournament_id);
  if (!stmt) return fail(std::move(stmt.error()));
  auto row = (*stmt)->step();
  if (!row) return fail(std::move(row.error()));
  // No row means no hands, and the stacks keep their zeros.
  if (*row) {
    RowReader read(**stmt);
    read(0, figures.stack_chips)(1, figures.stack_bb);
    if (!read.ok()) return fail(read.take_error());
  }
  return figures;
}

// The instant the tournament counts on: its end, else the last hand when it
// has finished, else its start.
Result<std::optional<std::string>> chosen_time(Connection& conn, std::string_view tournament_id,
                                               const std::optional<std::string>& last_played_at) {
  auto end_time = conn.query_value<std::string>(kKnownEndTime, tournament_id);
  if (!end_time) return fail(std::move(end_time.error()));
  auto start_time = conn.query_value<std::string>(kKnownStartTime, tournament_id);
  if (!start_time) return fail(std::move(start_time.error()));
  auto finished = conn.query_value<bool>(kFinished, tournament_id);
  if (!finished) return fail(std::move(finished.error()));

  if (*end_time) return std::move(*end_time);
  // A tournament with hands but no finished entry and no end time goes on to its start time.
  if (finished->value_or(false) && last_played_at) return last_played_at;
  return std::move(*start_time);
}

}  // namespace

Result<void> refresh_tournament(Connection& conn, std::string_view tournament_id) {
  auto figures = read_hand_figures(conn, tournament_id);
  if (!figures) return fail(std::move(figures.error()));

  auto representative = conn.query_value<std::int64_t>(kRepresentativeEntry, tournament_id);
  if (!representative) return fail(std::move(representative.error()));

  auto chosen = chosen_time(conn, tournament_id, figures->last_played_at);
  if (!chosen) return fail(std::move(chosen.error()));

  auto settings = load_accounting_settings(conn);
  if (!settings) return fail(std::move(settings.error()));
  std::optional<std::string> day;
  // Without an instant the day stays empty, and the update then clears the accounting date on the
  // entries.
  if (*chosen) day = accounting_date_for(**chosen, settings->zone, settings->day_boundary_hour);

  if (auto done = conn.execute(kUpdateTimes, tournament_id, *chosen, day, now_rfc3339()); !done) {
    return fail(std::move(done.error()));
  }
  // Empty when the tournament has no entry row; the figures then have nowhere to go, and the call
  // still succeeds.
  if (*representative) {
    auto done = conn.execute(kUpdateFigures, tournament_id, **representative, figures->hands_count,
                             figures->last_played_at, figures->bounties_won, figures->bounty_count,
                             figures->stack_chips, figures->stack_bb);
    if (!done) return fail(std::move(done.error()));
  }
  return {};
}

}  // namespace chiplore::db
