/*
 * Checks the hand-history pattern table: how it is indexed, which lines each tried pattern takes
 * or refuses, and which text lands in which capture group. Most tests go through two small helpers
 * that fetch a compiled pattern by its PatternId and run it on one line. Group numbers are written
 * out as literals, so adding a group to a pattern shifts them and breaks the expectations here.
 * The last test also needs HH_FIXTURE_DIR to name an existing folder, because listing a missing
 * one throws.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "hand_history_core/patterns.hpp"

namespace hh = chiplore::hh;
using hh::PatternId;

namespace {

// Groups of the match as texts; absent groups are left out of the map.
std::map<int, std::string> groups(PatternId id, const std::string& line) {
  // EXPECT records a missing match but lets the code run on, and ASSERT cannot be used in a
  // function that returns a value. The early return below therefore keeps m from being
  // dereferenced when it is empty.
  const auto m = hh::pattern(id).find(line);
  EXPECT_TRUE(m.has_value()) << line;
  std::map<int, std::string> out;
  if (!m) return out;
  // Starts at 1 because group 0 is the whole match. Numbers beyond the pattern's own groups are
  // asked for too and must come back empty.
  for (int g = 1; g < chiplore::Match::kMaxGroups; ++g) {
    if (auto v = m->group(g)) out[g] = std::string(*v);
  }
  return out;
}

// Records no failure itself, so unlike groups() it also serves for lines that must be refused.
bool matches(PatternId id, const std::string& line) { return hh::pattern(id).is_match(line); }

}  // namespace

TEST(Patterns, AllThirtyCompileInDeclarationOrder) {
  EXPECT_EQ(hh::kPatternTexts.size(), 30u);
  EXPECT_EQ(hh::kPatternTexts[0].name, "RE_BOUNTY_WIN");
  EXPECT_EQ(hh::kPatternTexts[static_cast<int>(PatternId::Header)].name, "RE_HEADER");
  EXPECT_EQ(hh::kPatternTexts[29].name, "RE_BOARD");
  // A PatternId is used as an index into kPatternTexts, so both must keep the same order. Two
  // swapped rows would fail here at both positions.
  for (std::size_t i = 0; i < hh::kPatternCount; ++i) {
    EXPECT_EQ(hh::pattern(static_cast<PatternId>(i)).pattern(), hh::kPatternTexts[i].text);
  }
  // The verbose header keeps its layout: 17 lines, the last of eight spaces.
  const std::string_view header = hh::kPatternTexts[static_cast<int>(PatternId::Header)].text;
  EXPECT_EQ(std::count(header.begin(), header.end(), '\n'), 16);
  EXPECT_TRUE(header.ends_with("\n        "));
  // A group number of 0 would give the whole match instead of the player's name, hence at least 1.
  EXPECT_GE(hh::bounty_win_groups().elim, 1);
  EXPECT_GE(hh::bounty_split_groups().winner, 1);
}

TEST(Patterns, HeaderGroups) {
  using G = std::map<int, std::string>;
  // Shared by most headers below, so they differ only in the buy-in. It has no ante, which is why
  // group 14 is missing from the first expected map, as are 7 and 8 without a third buy-in part.
  const std::string tail = " Hold'em No Limit - Level IV (50/100) - 2024/03/09 21:14:07 ET";
  // Two parts with currency signs and a code: 3 to 6 and 9.
  EXPECT_EQ(groups(PatternId::Header, "PokerStars Hand #1: Tournament #22, $0.98+$0.12 USD" + tail),
            (G{{1, "1"}, {2, "22"}, {3, "$"}, {4, "0.98"}, {5, "$"}, {6, "0.12"}, {9, "USD"},
               {10, "Hold'em No Limit"}, {11, "IV"}, {12, "50"}, {13, "100"},
               {15, "2024/03/09 21:14:07 ET"}}));
  // Three parts: 3 to 9.
  auto g = groups(PatternId::Header, "PokerStars Hand #1: Tournament #22, $5+$5+$1 USD" + tail);
  EXPECT_EQ(g[7], "$");
  EXPECT_EQ(g[8], "1");
  // Freeroll, and a header without a buy-in: none of 3 to 9.
  for (const std::string head : {"PokerStars Hand #1: Tournament #22, Freeroll",
                                  "PokerStars Hand #1: Tournament #22,"}) {
    // The groups keep their numbers when the buy-in is skipped: the game is still 10, though
    // nothing filled 3 to 9.
    g = groups(PatternId::Header, head + tail);
    for (int i = 3; i <= 9; ++i) EXPECT_FALSE(g.count(i)) << head << " group " << i;
    EXPECT_EQ(g[10], "Hold'em No Limit");
  }
  // Zoom and a "T" before the number; ante inside the parentheses; long numerals.
  g = groups(PatternId::Header,
             "PokerStars Hand #9: Zoom Tournament #T77, $10+$1 USD Hold'em No Limit - Level XLII "
             "(600/1200 150) - 2024/01/01 0:00:00 ET");
  EXPECT_EQ(g[2], "77");
  EXPECT_EQ(g[11], "XLII");
  EXPECT_EQ(g[14], "150");
  // A spin round before the level.
  g = groups(PatternId::Header,
             "PokerStars Hand #9: Tournament #7, $5+$0.25 USD Hold'em No Limit - Match Round I, Level II "
             "(15/30) - 2024/01/01 0:00:00 ET");
  EXPECT_EQ(g[10], "Hold'em No Limit");
  // The round has a numeral too: group 11 must take the "II" after "Level", not the "I" of the
  // round.
  EXPECT_EQ(g[11], "II");
}

TEST(Patterns, MatchAndRefuse) {
  struct Case {
    PatternId id;
    std::string line;
    bool match;
  };
  // Several cases sit in pairs around one rule. A stack of 1500 is taken but 1,500 is not, and
  // "side pot-2" is refused by the main-pot pattern and taken by the side-pot one.
  const std::vector<Case> cases{
      {PatternId::Seat, "Seat 1: Ann (1500 in chips)", true},
      {PatternId::Seat, "Seat 1: Ann (1,500 in chips)", false},
      {PatternId::Seat, "Seat 1: Ann (1500 in chips) is sitting out", true},
      {PatternId::Seat, "Seat 3: Bo (3030 in chips) out of hand (moved from another table)", true},
      {PatternId::CollectedMain, "Ann collected 100 from pot", true},
      {PatternId::CollectedMain, "Ann collected 100 from main pot", true},
      {PatternId::CollectedMain, "Ann collected 100 from side pot-2", false},
      {PatternId::CollectedSide, "Ann collected 100 from side pot", true},
      {PatternId::CollectedSide, "Ann collected 100 from side pot-2", true},
      {PatternId::DealtTo, "Dealt to Ann []", false},
      {PatternId::DealtTo, "Dealt to Ann [Ah]", true},
      {PatternId::BountyWin, "Ann wins 5 for eliminating Bo", false},
      {PatternId::BountyWin, "Ann wins the $5 bounty for eliminating Bo", true},
      {PatternId::Flop, "*** FLOP *** [Ah Kd]", false},
      {PatternId::Board, "Board [Ah Kd 2c]", true},
      {PatternId::TotalPot, "Total pot 7130 Main pot 4530. Side pot-1 2600. | Rake 0", true},
  };
  for (const Case& c : cases) EXPECT_EQ(matches(c.id, c.line), c.match) << c.line;
}

TEST(Patterns, BountyEliminatedGroups) {
  // The in-hand pattern stops at the first space; the summary one takes the rest.
  const auto m = hh::pattern(PatternId::BountyWin).find("Ann wins $5 for eliminating Bo Diddley");
  ASSERT_TRUE(m);
  // The group number comes from bounty_win_groups(), not from a literal. An absent group compares
  // unequal to "Bo" and fails without throwing.
  EXPECT_EQ(m->group(hh::bounty_win_groups().elim), "Bo");
  EXPECT_EQ(groups(PatternId::SummaryBountyWin, "Ann wins the $5 bounty for eliminating Bo Diddley")[3],
            "Bo Diddley");
  EXPECT_EQ(groups(PatternId::CollectedSide, "Ann collected 100 from side pot-2")[3], "2");
  // The name group keeps "(button)"; taking such endings off is the work of clean_player_name. The
  // bounty group holds 7.50 without its dollar sign.
  EXPECT_EQ(groups(PatternId::Seat, "Seat 2: Ann Lee (button) (1500 in chips, $7.50 bounty)"),
            (std::map<int, std::string>{{1, "2"}, {2, "Ann Lee (button)"}, {3, "1500"}, {4, "7.50"}}));
}

TEST(Patterns, AsciiFormMatchesLikeTheUnicodeForm) {
  // Every line of the fixtures, and a few odd ones, against every pattern.
  std::vector<std::string> lines{"", " ", "Ann:\tfolds", "Seat 1:  Ann  (10 in chips)", "*** FLOP *** [2c 3d 4h]"};
  for (const auto& e : std::filesystem::directory_iterator(HH_FIXTURE_DIR)) {
    std::ifstream in(e.path());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  for (const std::string& line : lines) {
    // The cast matters where char is signed: byte 0xE2 would be -30 there, compare below 0x80 and
    // let a non-ASCII line through to search_ascii.
    if (std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) continue;
    for (std::size_t i = 0; i < hh::kPatternCount; ++i) {
      const chiplore::Regex& re = hh::pattern(static_cast<PatternId>(i));
      const auto full = re.search(line);
      const auto ascii = re.search_ascii(line);
      // Each result has two layers: the outer one tells whether the search ran, the inner one
      // whether it found a match. Both outer layers must hold before the inner ones are read.
      ASSERT_TRUE(full && ascii);
      ASSERT_EQ(full->has_value(), ascii->has_value()) << hh::kPatternTexts[i].name << ": " << line;
      if (!full->has_value()) continue;
      // Starts at 0, unlike groups(), so the extent of the whole match is compared as well.
      for (int g = 0; g < chiplore::Match::kMaxGroups; ++g) {
        EXPECT_EQ((*full)->group(g), (*ascii)->group(g)) << hh::kPatternTexts[i].name << ": " << line;
      }
    }
  }
}
