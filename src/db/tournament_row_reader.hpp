// Reads the rows of the tournament list: every column of the tournament
// view into a TournamentRow, with the figures derived from them.
//
//   auto stmt = guard->cached(kTournamentListQuery);
//   while (*(*stmt)->step()) {
//     models::TournamentRow& row = rows.emplace_back();
//     if (auto read = read_tournament_row(stmt->get(), row); !read) return fail(...);
//   }
#pragma once

#include <string_view>

#include "chiplore/error.hpp"
#include "db/sqlite.hpp"
#include "models/tournament_row.hpp"

namespace chiplore::db {

// Every entry of the tournament view, in the order the view gives them.
inline constexpr std::string_view kTournamentListQuery =
    "SELECT tournament_id, entry_number, name, game_type, tournament_type, status, buyin_prizepool, buyin_bounty, "
    "buyin_fee, buyin_total, currency, total_players, finish_position, prize_amount, bounties_won, bounty_count, "
    "start_time, end_time, last_played_at, stack_chips, stack_bb, hands_count, source_path, accounting_date, "
    "re_entry_cost, re_entries, adjusted FROM v_tournaments";

// The current result row of kTournamentListQuery into `row` (a fresh row);
// fails with the database layer's message for the first column of another
// storage class.
Result<void> read_tournament_row(const Statement& stmt, models::TournamentRow& row);

}  // namespace chiplore::db
