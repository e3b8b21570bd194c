/*
 * Writes the hand-level records as JSON objects through the caller's writer. The header's
 * write_json overloads forward here, so a record nested in a larger answer gets the same text as
 * one written alone. Each chain of field calls fixes its object's key order.
 */
#include "models/hand_rows.hpp"

namespace chiplore::models {

void write_hand_row(json::Writer& w, const HandRow& row) {
  w.object([&] {
    w.field("handId", row.hand_id)
        .field("tournamentId", row.tournament_id)
        .field("tableId", row.table_id)
        .field("playedAt", row.played_at)
        .field("heroName", row.hero_name)
        .field("initialStack", row.initial_stack)
        .field("endingStack", row.ending_stack)
        .field("netChips", row.net_chips)
        .field("netEvChips", row.net_ev_chips)
        .field("stackBb", row.stack_bb)
        .field("bountyWon", row.bounty_won)
        .field("wasAllIn", row.was_all_in)
        .field("winners", row.winners)
        .field("sourcePath", row.source_path);
  });
}

// Whole doubles keep a decimal point in the text: chips 1500 and bb 15 are written as 1500.0 and
// 15.0.
void write_chip_point(json::Writer& w, const ChipPoint& point) {
  w.object([&] {
    w.field("t", point.t).field("chips", point.chips).field("bb", point.bb).field("handId", point.hand_id);
  });
}

void write_ev_point(json::Writer& w, const EvPoint& point) {
  w.object([&] {
    w.field("playedAt", point.played_at)
        .field("handId", point.hand_id)
        .field("tournamentId", point.tournament_id)
        .field("actualBb", point.actual_bb)
        .field("evBb", point.ev_bb)
        .field("actualChips", point.actual_chips)
        .field("evChips", point.ev_chips)
        .field("wasAllIn", point.was_all_in);
  });
}

}  // namespace chiplore::models
