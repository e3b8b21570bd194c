// The reader's fixed line patterns, compiled once per process on first use.
#pragma once

#include "chiplore/regex.hpp"

namespace chiplore::tsum {

enum class Pattern {
  tournament_header,
  buy_in_line,
  number,
  currency_code,
  total_players,
  prize_pool,
  added_money,
  target_tournament,
  started_at,
  finished_at,
  finish_place,
  eliminated_at_hand,
  reentries,
  entry_marker,
  money,
};

const Regex& pattern(Pattern which);

// Literal text that every match of the added-money pattern contains; a text
// without it is not searched.
inline constexpr std::string_view kAddedMoneyTail = "added to the prize pool by PokerStars";

}  // namespace chiplore::tsum
