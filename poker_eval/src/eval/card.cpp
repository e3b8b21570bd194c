/*
 * Turns card numbers into two-character text and back, using positions in the same two strings
 * both ways so the directions agree.
 */
#include "poker_eval/card.hpp"

namespace chiplore::eval {
namespace {

// Order matters: a character's position is its rank number.
constexpr std::string_view kRankChars = "23456789TJQKA";
constexpr std::string_view kSuitChars = "cdhs";

}  // namespace

std::optional<CardIndex> read_card(std::string_view text) {
  if (text.size() != 2) return std::nullopt;
  const auto rank = kRankChars.find(text[0]);
  const auto suit = kSuitChars.find(text[1]);
  if (rank == std::string_view::npos || suit == std::string_view::npos) return std::nullopt;
  // "Qh" finds 10 and 2, giving 10 * 4 + 2 = 42.
  return make_card(static_cast<int>(rank), static_cast<int>(suit));
}

std::string card_text(CardIndex card) {
  return {kRankChars[static_cast<std::size_t>(card_rank(card))],
          kSuitChars[static_cast<std::size_t>(card_suit_code(card))]};
}

}  // namespace chiplore::eval
