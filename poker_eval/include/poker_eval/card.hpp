// Card numbering shared by the evaluator, the enumerator and their callers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace chiplore::eval {

// rank * 4 + suit: ranks 2..A are 0..12, suits c d h s are 0..3 (2c = 0, As = 51).
using CardIndex = std::uint8_t;

inline constexpr int kRanks = 13;
inline constexpr int kSuits = 4;
inline constexpr int kDeckSize = 52;

constexpr int card_rank(CardIndex card) { return card >> 2; }
constexpr int card_suit_code(CardIndex card) { return card & 3; }
constexpr CardIndex make_card(int rank, int suit) { return static_cast<CardIndex>(rank * 4 + suit); }

// Reads exactly two characters, rank in upper case ("2".."9", "T", "J", "Q",
// "K", "A") then suit in lower case ("c", "d", "h", "s"); anything else is no card.
std::optional<CardIndex> read_card(std::string_view text);

// The two-character text of a card index below 52 ("Td" for 33).
std::string card_text(CardIndex card);

}  // namespace chiplore::eval
