// The hero's all-in expectation: for a hand in which he was all-in before the
// river and showed, what the pots he contested were worth to him given every
// contender's cards and the board at the moment of the all-in, beside what he
// actually collected.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hand_history_core/types.hpp"
#include "poker_eval/card.hpp"

namespace chiplore::hh {

// A player who showed, did not fold and has chips in the pots.
struct AllInContender {
  std::string player_name;
  double invested = 0;  // chips put in, less any uncalled bet returned
  std::vector<eval::CardIndex> cards;
};

// Nothing when the hand does not qualify or its cards cannot be read.
std::optional<AllInEv> compute_allin_ev(const ParsedHand& hand);

// "won" or "lost" for a heads-up preflop pocket pair against two overcards.
std::optional<std::string> classify_flip(const ParsedHand& hand, std::string_view hero, Street all_in_street,
                                         std::span<const AllInContender> contenders);

// 2..14 from the first character of a card text ("T" 10 ... "A" 14).
std::optional<int> card_rank_value(std::string_view text);
bool is_pocket_pair(std::string_view cards);
bool has_two_overcards(std::string_view cards, int rank);

// Chips the player took from pots; a returned uncalled bet is no winning.
double collected_by(std::span<const HandAction> actions, std::string_view player);

}  // namespace chiplore::hh
