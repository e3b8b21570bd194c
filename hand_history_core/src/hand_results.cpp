/*
 * Replays the recorded actions against each seat's starting stack to get the final stacks, the
 * hero's summary and the winners. Actions and bounty awards are tied to players by name alone, so
 * the lists of seats, actions and awards must be complete before either function runs. The results
 * and the winners are rebuilt from nothing on each call.
 */
#include "hand_results.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace chiplore::hh {
namespace {

// Exact name equality, testing the last byte first: seat names often share
// their length and their beginning ("Player1", "Player2").
bool same_name(std::string_view a, std::string_view b) noexcept {
  // The empty test comes first because back() on an empty name is undefined.
  return a.size() == b.size() && (a.empty() || a.back() == b.back()) && a == b;
}

// A cheap summary of a name: names with different keys differ.
std::uint32_t name_key(std::string_view name) noexcept {
  // Packs length, first byte and last byte. "Player1" and "Player2" differ in the last byte, but
  // "Anna" and "Alva" share a key, so equal keys still need a full comparison.
  if (name.empty()) return 0;
  return static_cast<std::uint32_t>(name.size() << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(name.front())) << 8) |
         static_cast<unsigned char>(name.back());
}

}  // namespace

void compute_results(ParsedHand& h) {
  h.results.clear();
  h.results.reserve(h.players.size());
  std::vector<std::uint32_t> action_keys;
  action_keys.reserve(h.actions.size());
  for (const HandAction& a : h.actions) action_keys.push_back(name_key(a.player));
  for (const HandPlayer& player : h.players) {
    PlayerHandResult r;
    r.name = player.name;
    double stack = player.stack;
    bool all_in = false, called_all_in = false;
    const std::uint32_t key = name_key(player.name);
    for (std::size_t i = 0; i < h.actions.size(); ++i) {
      if (action_keys[i] != key) continue;
      const HandAction& a = h.actions[i];
      if (!same_name(a.player, player.name)) continue;
      if (a.amount) {
        // Bounty money falls in neither range and so never mixes with chips. A stack of 1000 that
        // bets 300 and collects 650 ends at 1350, a net of 350.
        if (puts_chips_in(a.action_type)) stack -= *a.amount;
        else if (takes_chips_back(a.action_type)) stack += *a.amount;
      }
      all_in = all_in || is_all_in(a.action_type);
      called_all_in = called_all_in || a.action_type == ActionType::CallAllIn;
    }
    r.ending_stack = stack;
    r.net_chips = stack - player.stack;

    std::vector<BountyAward> won;
    double won_sum = 0;
    for (const BountyAward& award : h.bounty_awards) {
      if (!same_name(award.winner, player.name)) continue;
      won.push_back(award);
      won_sum += award.amount;
    }
    r.bounties_won_count = static_cast<std::uint32_t>(won.size());
    // Stays empty, not zero, for a player who won no bounty.
    if (!won.empty()) r.bounty_won = won_sum;
    if (player.bounty) {
      r.ending_bounty = *player.bounty + (h.tournament.tournament_type == 2 ? won_sum : 0.0);
    }
    // Stores a copy, and must come before the hero branch moves the result away.
    h.results.push_back(r);

    if (player.is_hero) {
      HeroSummary hero;
      hero.result = std::move(r);
      hero.bounty_awards = std::move(won);
      hero.was_all_in = all_in;
      hero.called_all_in = called_all_in;
      h.hero = std::move(hero);  // with several hero seats the last one wins
    }
  }
}

void compute_winners(ParsedHand& h) {
  std::vector<std::string> winners;
  for (const HandAction& a : h.actions) {
    if (!collects_pot(a.action_type)) continue;
    bool seen = false;
    for (const std::string& w : winners) seen = seen || same_name(w, a.player);
    if (!seen) winners.push_back(a.player);
  }
  h.winners = std::move(winners);
}

}  // namespace chiplore::hh
