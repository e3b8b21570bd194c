// Slow, plain evaluators the fast ones are checked against.
#pragma once

#include <span>
#include <vector>

#include "poker_eval/equity.hpp"

namespace chiplore::eval::reference {

// Five cards scored directly from sorted ranks, in the same score layout.
Score evaluate_five(std::span<const CardIndex, 5> cards);

// Best of the 21 five-card hands in seven cards.
Score best_of_21(std::span<const CardIndex, 7> cards);

// Adds one board's outcome to running shares: the sole best score wins 1, k
// equal best scores get 1/k each as tie.
void award_board_result(std::span<EquityShare> shares, std::span<const Score> scores);

// Every completion of the board visited one by one with evaluate_seven.
std::vector<EquityShare> equity_by_every_board(const EquityTables& tables, const std::vector<HoleCards>& players,
                                               const std::vector<CardIndex>& board);

}  // namespace chiplore::eval::reference
