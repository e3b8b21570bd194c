#include "models/tournament_row.hpp"

namespace chiplore::models {

void write_tournament_row(json::Writer& w, const TournamentRow& row) {
  w.object([&] {
    w.field("tournamentId", row.tournament_id)
        .field("entryNumber", row.entry_number)
        .field("name", row.name)
        .field("gameType", row.game_type)
        .field("tournamentType", row.tournament_type)
        .field("status", row.status)
        .field("buyIn", row.buy_in)
        .field("fee", row.fee)
        .field("bountyBuyIn", row.bounty_buy_in)
        .field("currency", row.currency)
        .field("totalPlayers", row.total_players)
        .field("finishPosition", row.finish_position)
        .field("prizeAmount", row.prize_amount)
        .field("bountiesWon", row.bounties_won)
        .field("bountyCount", row.bounty_count)
        .field("reEntries", row.re_entries)
        .field("profit", row.profit)
        .field("startTime", row.start_time)
        .field("endTime", row.end_time)
        .field("lastPlayedAt", row.last_played_at)
        .field("stackChips", row.stack_chips)
        .field("stackBb", row.stack_bb)
        .field("handsCount", row.hands_count)
        .field("sourcePath", row.source_path)
        .field("accountingDate", row.accounting_date)
        .field("adjusted", row.adjusted)
        .field("baseBuyIn", row.base_buy_in)
        .field("basePrizeAmount", row.base_prize_amount)
        .field("baseBountiesWon", row.base_bounties_won)
        .field("baseProfit", row.base_profit)
        .field("chipHistory", row.chip_history);
  });
}

}  // namespace chiplore::models
