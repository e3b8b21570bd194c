// Exact equity: every completion of the board is counted, none sampled.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "poker_eval/card.hpp"
#include "poker_eval/seven.hpp"

namespace chiplore::eval {

using HoleCards = std::array<CardIndex, 2>;

// A player's share of the pot over all boards: boards won alone, plus 1/k of
// each board where k players tie for best. Win + tie over all players is 1.
struct EquityShare {
  double win = 0.0;
  double tie = 0.0;
  friend bool operator==(const EquityShare&, const EquityShare&) = default;
};

inline constexpr std::size_t kMinPlayers = 2;
inline constexpr std::size_t kMaxPlayers = 10;

// One share per player, in the order given, over every completion of `board`
// (0, 3, 4 or 5 known cards) for 2 to 10 players. Empty for a bad player count,
// a bad board size, a card of 52 or more, a repeated card or a null handle.
std::vector<EquityShare> equity_exact(std::shared_ptr<const EquityTables> tables,
                                      std::vector<HoleCards> players, std::vector<CardIndex> board);

}  // namespace chiplore::eval
