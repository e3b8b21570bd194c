/*
 * Runs the three hand lists in the same way: prepare the parameters, lock, run a fixed SELECT, and
 * let collect() step through it with a reader that turns one result row into one struct. The
 * readers take columns by position, so a SELECT and its reader must be changed together. The guard
 * is declared before the statement, so the statement is released while the connection is still
 * held.
 */
#include "db/hand_queries.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "chiplore/white_space.hpp"
#include "db/row_reader.hpp"

namespace chiplore::db {
namespace {

// ?1 is bound once and serves the four LIKE tests. The column list must stay the same as in
// kHandsNewest, because hand_row_from_sql reads both.
constexpr std::string_view kHandsSearched =
    "SELECT hand_id, tournament_id, table_id, played_at, hero_name, initial_stack, ending_stack, net_chips, "
    "net_ev_chips, stack_bb, bounty_won, was_all_in, winners, source_path FROM hands "
    "WHERE hand_id LIKE ?1 OR tournament_id LIKE ?1 OR hero_name LIKE ?1 OR winners LIKE ?1 "
    "ORDER BY COALESCE(played_at, imported_at) DESC LIMIT ?2";

constexpr std::string_view kHandsNewest =
    "SELECT hand_id, tournament_id, table_id, played_at, hero_name, initial_stack, ending_stack, net_chips, "
    "net_ev_chips, stack_bb, bounty_won, was_all_in, winners, source_path FROM hands "
    "ORDER BY COALESCE(played_at, imported_at) DESC LIMIT ?1";

// The newest points, in time order: a deep run's graph and its last hand
// are the latest ones. Hands of the same second keep the order in which they
// were stored.
constexpr std::string_view kChipHistory =
    "SELECT played_at, ending_stack, stack_bb, hand_id FROM ("
    "SELECT played_at, ending_stack, stack_bb, hand_id, rowid AS r FROM hands "
    "WHERE tournament_id = ?1 AND played_at IS NOT NULL ORDER BY played_at DESC, r DESC LIMIT ?2) "
    "ORDER BY played_at ASC, r ASC";

// A bound given as NULL leaves its side open. As the comparison is by text, an end that is a bare
// date shuts out that day's timed hands: a longer text sorts after its own prefix. The inner
// SELECT picks the newest hands and the outer one turns them oldest first.
constexpr std::string_view kEvTimeline =
    "SELECT played_at, hand_id, tournament_id, net_bb, net_ev_bb, net_chips, net_ev_chips, was_all_in FROM ("
    "SELECT played_at, hand_id, tournament_id, net_bb, net_ev_bb, net_chips, net_ev_chips, was_all_in "
    "FROM hands WHERE played_at IS NOT NULL AND net_bb IS NOT NULL AND net_ev_bb IS NOT NULL "
    "AND (?1 IS NULL OR played_at >= ?1) AND (?2 IS NULL OR played_at <= ?2) "
    "ORDER BY played_at DESC LIMIT ?3) ORDER BY played_at ASC";

constexpr std::int64_t kEvTimelineMax = 50000;

// A failed step or a failed row ends the list with that error, and the rows gathered so far are
// dropped. A query without rows gives an empty list, not an error.
template <class Row, class Read>
Result<std::vector<Row>> collect(Statement& stmt, Read read) {
  std::vector<Row> rows;
  while (true) {
    auto more = stmt.step();
    if (!more) return fail(std::move(more.error()));
    if (!*more) break;
    auto row = read(stmt);
    if (!row) return fail(std::move(row.error()));
    rows.push_back(std::move(*row));
  }
  return rows;
}

Result<models::ChipPoint> chip_point_from_sql(const Statement& stmt) {
  models::ChipPoint p;
  RowReader r(stmt);
  r(0, p.t)(1, p.chips)(2, p.bb)(3, p.hand_id);
  if (!r.ok()) return fail(r.take_error());
  return p;
}

Result<models::EvPoint> ev_point_from_sql(const Statement& stmt) {
  models::EvPoint p;
  // The flag is read as a number, and just 1 counts as true.
  std::int64_t all_in = 0;
  RowReader r(stmt);
  r(0, p.played_at)(1, p.hand_id)(2, p.tournament_id)(3, p.actual_bb)(4, p.ev_bb)(5, p.actual_chips)(6, p.ev_chips)(
      7, all_in);
  if (!r.ok()) return fail(r.take_error());
  p.was_all_in = all_in == 1;
  return p;
}

}  // namespace

// Expects the fourteen columns of the two hands lists, in their order.
Result<models::HandRow> hand_row_from_sql(const Statement& stmt) {
  models::HandRow h;
  std::int64_t all_in = 0;
  RowReader r(stmt);
  r(0, h.hand_id)(1, h.tournament_id)(2, h.table_id)(3, h.played_at)(4, h.hero_name)(5, h.initial_stack)(
      6, h.ending_stack)(7, h.net_chips)(8, h.net_ev_chips)(9, h.stack_bb)(10, h.bounty_won)(11, all_in)(
      12, h.winners)(13, h.source_path);
  if (!r.ok()) return fail(r.take_error());
  h.was_all_in = all_in == 1;
  return h;
}

Result<std::vector<models::HandRow>> list_hands(const Database& db, std::int64_t limit,
                                                const std::optional<std::string>& search) {
  std::string pattern;
  if (search) {
    const std::string_view trimmed = unicode::trim(*search);
    // The text goes into the pattern unescaped, so "a_c" also finds "abc". A search of blanks
    // leaves the pattern empty.
    if (!trimmed.empty()) pattern = fmt::format("%{}%", trimmed);
  }
  auto guard = lock_connection(db);
  if (!guard) return fail(std::move(guard.error()));
  // An empty pattern selects the query without a filter. The limit goes in as given, and SQLite
  // takes a negative one as no limit.
  auto stmt = pattern.empty() ? guard->query(kHandsNewest, limit) : guard->query(kHandsSearched, pattern, limit);
  if (!stmt) return fail(std::move(stmt.error()));
  return collect<models::HandRow>(stmt->get(), hand_row_from_sql);
}

Result<std::vector<models::ChipPoint>> chip_history(const Database& db, std::string_view tournament_id,
                                                    std::int64_t limit) {
  auto guard = lock_connection(db);
  if (!guard) return fail(std::move(guard.error()));
  // With a limit of 2, hands played at times 1, 2 and 3 give 2 and 3, in that order.
  auto stmt = guard->query(kChipHistory, tournament_id, limit);
  if (!stmt) return fail(std::move(stmt.error()));
  return collect<models::ChipPoint>(stmt->get(), chip_point_from_sql);
}

Result<std::vector<models::EvPoint>> ev_timeline(const Database& db, std::int64_t limit,
                                                 const std::optional<std::string>& start,
                                                 const std::optional<std::string>& end) {
  // A limit of 0 becomes 1 and 80000 becomes 50000. A negative one, which SQLite would take as no
  // limit, becomes 1 too.
  limit = std::clamp<std::int64_t>(limit, 1, kEvTimelineMax);
  auto guard = lock_connection(db);
  if (!guard) return fail(std::move(guard.error()));
  auto stmt = guard->query(kEvTimeline, start, end, limit);
  if (!stmt) return fail(std::move(stmt.error()));
  return collect<models::EvPoint>(stmt->get(), ev_point_from_sql);
}

}  // namespace chiplore::db
