/*
 * Flattens a parsed hand, together with the raw block and path it came from, into one record for
 * storage. Both ids are checked first, so a hand without them yields an error and no record. The
 * hero's figures come next, then the values in big blinds derived from them, then the buy-in, and
 * last the lists of players, actions, results and bounties, copied in their order. Without a
 * usable big blind the derived values are left as the record starts out.
 */
#include "ingest/stored_hand_builder.hpp"

#include <algorithm>

#include "chiplore/white_space.hpp"
#include "ingest/hand_blocks.hpp"

namespace chiplore::ingest {
namespace {

std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += sep;
    out += items[i];
  }
  return out;
}

}  // namespace

Result<models::StoredHand> build_stored_hand(const hh::ParsedHand& hand, std::string_view block,
                                             std::string_view source_path) {
  if (unicode::is_blank(hand.hand_id)) return fail("parsed hand is missing hand_id");
  if (unicode::is_blank(hand.tournament.tournament_id)) {
    return fail("parsed hand {} is missing tournament_id", hand.hand_id);
  }
  models::StoredHand s;
  s.hand_id = hand.hand_id;
  s.tournament_id = hand.tournament.tournament_id;
  s.table_id = hand.table_id;
  s.played_at = played_at_from_text(hand.date_time_text);

  // The hero summary decides the name; without one, the first player flagged as hero does. With
  // neither, the name stays unset and no starting stack is looked up.
  if (hand.hero) {
    s.hero_name = hand.hero->result.name;
  } else {
    const auto flagged = std::find_if(hand.players.begin(), hand.players.end(),
                                      [](const hh::HandPlayer& p) { return p.is_hero; });
    if (flagged != hand.players.end()) s.hero_name = flagged->name;
  }
  if (s.hero_name) {
    // The starting stack comes from the first seat with the hero's name; a name that matches no
    // seat leaves the record's default.
    const auto seat = std::find_if(hand.players.begin(), hand.players.end(),
                                   [&](const hh::HandPlayer& p) { return p.name == *s.hero_name; });
    if (seat != hand.players.end()) s.initial_stack = seat->stack;
  }
  if (hand.hero) {
    s.ending_stack = hand.hero->result.ending_stack;
    s.net_chips = hand.hero->result.net_chips;
    if (hand.hero->all_in_ev) s.net_ev_chips = hand.hero->all_in_ev->ev_net;
    s.bounty_won = hand.hero->result.bounty_won.value_or(0.0);
    s.was_all_in = hand.hero->was_all_in;
  }
  s.big_blind = hand.tournament.big_blind.value_or(0.0);
  // Ordered comparisons, so a big blind that is not a number counts as none.
  if (s.big_blind > 0.0) {
    // Winning 100 chips at a big blind of 20 gives 5, and an ending stack of 1600 gives 80.
    // stack_bb therefore measures the stack after the hand, not before it.
    s.net_bb = s.net_chips / s.big_blind;
    if (s.net_ev_chips) s.net_ev_bb = *s.net_ev_chips / s.big_blind;
    s.stack_bb = s.ending_stack / s.big_blind;
  }
  s.winners = join(hand.winners, ", ");
  s.source_path = std::string(source_path);
  s.source_hash = hand_source_hash(block);

  s.tournament_name = "Tournament #" + s.tournament_id;
  s.game_type = hand.tournament.game_type;
  const hh::BuyIn& b = hand.tournament.buy_in;
  s.buyin_prizepool = b.prize_pool_part.value_or(0.0);
  s.buyin_bounty = b.bounty.value_or(0.0);
  s.buyin_fee = b.fee.value_or(0.0);
  // A total given by the parse wins over the sum of the parts, even if they differ. Without one,
  // parts of 5, 5 and 1 give 11, a missing part counting as 0.
  s.buyin_total = b.total ? *b.total : s.buyin_prizepool + s.buyin_bounty + s.buyin_fee;
  s.currency = block_currency(block);

  s.players.reserve(hand.players.size());
  for (const auto& p : hand.players) {
    s.players.push_back({p.seat, p.name, p.stack, p.bounty, p.is_hero});
  }
  s.actions.reserve(hand.actions.size());
  for (const auto& a : hand.actions) {
    s.actions.push_back({a.sequence, std::string(hh::to_string(a.street)), a.player,
                         std::string(hh::to_string(a.action_type)), a.amount});
  }
  s.results.reserve(hand.results.size());
  for (const auto& r : hand.results) {
    s.results.push_back({r.name, r.ending_stack, r.net_chips, r.ending_bounty, r.bounty_won, r.bounties_won_count});
  }
  s.bounty_awards.reserve(hand.bounty_awards.size());
  for (const auto& b2 : hand.bounty_awards) s.bounty_awards.push_back({b2.winner, b2.eliminated, b2.amount});
  return s;
}

}  // namespace chiplore::ingest
