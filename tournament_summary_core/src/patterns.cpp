#include "patterns.hpp"

#include <array>
#include <memory>
#include <string_view>
#include <utility>

namespace chiplore::tsum {
namespace {

struct PatternText {
  Pattern which;
  std::string_view text;
};

// The added-money pattern starts at the amount's first digit: a leading
// "[^\d]*" would find the same amount (it can only stretch the match back
// over non-digits) but rescans the rest of the text from every position,
// which takes quadratic time on a long text without digits.
constexpr std::array kPatterns{
    PatternText{Pattern::tournament_header, R"(PokerStars Tournament #(\d+),\s*(.+))"},
    PatternText{Pattern::buy_in_line, R"((?m)^\s*Buy-In:\s*(.+)$)"},
    PatternText{Pattern::number, R"(\d+(?:\.\d+)?)"},
    PatternText{Pattern::currency_code, R"(([A-Za-z]{2,})\s*$)"},
    PatternText{Pattern::total_players, R"((\d+)\s+players)"},
    // The amount is looked for on the prize-pool line only: a pool that is a
    // ticket ("Total Prize Pool: Sunday Million ticket") has no amount, and
    // the digits of a later line (a date) are not one.
    PatternText{Pattern::prize_pool, R"(Total Prize Pool:[^\d\n]*(\d+(?:\.\d+)?)\s*(\w+))"},
    PatternText{Pattern::added_money, R"((\d+(?:\.\d+)?)\s*\w+\s+added to the prize pool by PokerStars)"},
    PatternText{Pattern::target_tournament,
                R"(Target Tournament #(\d+)\s+Buy-In:\s*[^\d]*(\d+(?:\.\d+)?)\s*(\w+))"},
    PatternText{Pattern::started_at,
                R"(Tournament started.*?\[(\d{4}/\d{2}/\d{2}\s+\d{1,2}:\d{2}:\d{2})\s+ET\])"},
    PatternText{Pattern::finished_at,
                R"(Tournament finished.*?\[(\d{4}/\d{2}/\d{2}\s+\d{1,2}:\d{2}:\d{2})\s+ET\])"},
    PatternText{Pattern::finish_place,
                R"(You finished in ([\d,]+)(?:st|nd|rd|th) place(?:\s*\(eliminated at hand #(\d+)\))?)"},
    PatternText{Pattern::eliminated_at_hand, R"(eliminated at hand #(\d+))"},
    PatternText{Pattern::reentries, R"(You made (\d+) re-entr(?:y|ies) for a total of [^\d]*(\d+(?:\.\d+)?))"},
    PatternText{Pattern::entry_marker, R"(\[(\d+)\])"},
    PatternText{Pattern::money, R"(([€£¥₹₽$])\s*([\d,]+(?:\.\d+)?))"},
};

using Compiled = std::array<std::unique_ptr<const Regex>, kPatterns.size()>;

Compiled compile_all() {
  Compiled out;
  for (std::size_t i = 0; i < kPatterns.size(); ++i) {
    if (static_cast<std::size_t>(kPatterns[i].which) != i) throw std::logic_error("pattern table out of order");
    out[i] = std::make_unique<const Regex>(kPatterns[i].text);
  }
  return out;
}

}  // namespace

const Regex& pattern(Pattern which) {
  static const Compiled compiled = compile_all();
  return *compiled[static_cast<std::size_t>(which)];
}

}  // namespace chiplore::tsum
