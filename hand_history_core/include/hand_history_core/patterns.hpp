// The line patterns of a PokerStars tournament hand history. Each is a fixed
// text, compiled once per process on first use and shared read-only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "chiplore/regex.hpp"

namespace chiplore::hh {

// In declaration order.
enum class PatternId : std::uint8_t {
  BountyWin,
  BountySplit,
  Header,
  Table,
  Seat,
  Ante,
  SmallBlind,
  BigBlind,
  DealtTo,
  HoleCards,
  Flop,
  Turn,
  River,
  ShowDown,
  Summary,
  Folds,
  Checks,
  Calls,
  Bets,
  Raises,
  Shows,
  Mucks,
  CollectedMain,
  CollectedSide,
  Uncalled,
  SummaryBountyWin,
  SummaryBountySplit,
  Finished,
  TotalPot,
  Board,
};

inline constexpr std::size_t kPatternCount = 30;

struct PatternText {
  std::string_view name;  // e.g. "RE_HEADER"
  std::string_view text;
};

// The pattern texts, indexed by PatternId.
extern const std::array<PatternText, kPatternCount> kPatternTexts;

// The compiled pattern.
const chiplore::Regex& pattern(PatternId id);

// Group numbers of the named groups of the two bounty patterns.
struct BountyGroups {
  int winner = -1;  // "winner" (win) or "winners" (split)
  int amt = -1;
  int elim = -1;
};
const BountyGroups& bounty_win_groups();
const BountyGroups& bounty_split_groups();

}  // namespace chiplore::hh
