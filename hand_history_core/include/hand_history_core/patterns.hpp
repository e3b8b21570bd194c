// The line patterns of a PokerStars tournament hand history. Each is a fixed
// text, compiled once per process on first use and shared read-only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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

// The match of one pattern on one line, run through the pattern's ASCII
// twin when the caller knows the line is plain ASCII. Kept in place, never copied: a match
// record is large, and copying it costs more than most patterns take to run.
// An engine failure (a resource limit on an absurd line) counts as no match.
class LineMatch {
 public:
  LineMatch() noexcept {}  // provided, so that building one zeroes nothing
  LineMatch(PatternId id, std::string_view line, bool line_is_ascii);
  LineMatch(const LineMatch&) = delete;
  LineMatch& operator=(const LineMatch&) = delete;

  explicit operator bool() const noexcept { return result_ && result_->has_value(); }
  const chiplore::Match* operator->() const { return &**result_; }
  const chiplore::Match& operator*() const { return **result_; }

 private:
  // "Not run" sits in the error slot, which is cheaper to build than an
  // empty match slot.
  chiplore::Result<std::optional<chiplore::Match>> result_{std::unexpect};
};

// Group numbers of the named groups of the two bounty patterns.
struct BountyGroups {
  int winner = -1;  // "winner" (win) or "winners" (split)
  int amt = -1;
  int elim = -1;
};
const BountyGroups& bounty_win_groups();
const BountyGroups& bounty_split_groups();

}  // namespace chiplore::hh
