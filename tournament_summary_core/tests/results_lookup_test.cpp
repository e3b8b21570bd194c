/*
 * Runs parse_player_results over short result lists and checks what it writes into a
 * TournamentSummary. The lookup helper fills in the wanted name, place and target buy-in first,
 * because those inputs steer the parse: with a place the record's own result comes from that line,
 * without one it is chosen among the lines bearing the name. The tests compare the two paths on
 * the same text, then cover prize texts, odd lines, name matching and the diagnostic output.
 */
#include "tournament_summary_core/results_lookup.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "tournament_summary_core/parser.hpp"

namespace tsum = chiplore::tsum;
using tsum::EntryFinish;
using tsum::EntryResult;
using tsum::TournamentSummary;

namespace {

// Hero's second entry finished better and so stands above the first. Line order gives entries 2, 1
// and number order gives 1, 2, which lets the tests tell the two orders apart.
constexpr std::string_view kTwoEntries =
    "  1: winner (Peru), $50.00\n"
    "  5: Hero [2] (Canada), $12.50\n"
    "  7: other (Chile),\n"
    "  9: Hero (Canada), $3.00\n";

// An absent place selects the search by name. The target buy-in matters only for lines whose prize
// is a seat, where it becomes the prize amount.
TournamentSummary lookup(std::string_view text, std::optional<std::uint32_t> place, std::string_view name = "Hero",
                         std::optional<double> target_buyin = std::nullopt) {
  TournamentSummary s;
  s.target_player = std::string(name);
  s.finish_position = place;
  s.target_tournament_buyin = target_buyin;
  tsum::parse_player_results(text, s, name);
  return s;
}

// The environment belongs to the whole process, so the variable is cleared on both sides of the
// test. A value inherited from the shell would break the silent case, and one left behind would
// reach later tests.
class ResultsLookupDiagnostic : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("TSUM_DIAG"); }
  void TearDown() override { unsetenv("TSUM_DIAG"); }
};

}  // namespace

TEST(ResultsLookup, ByPlaceFindsEveryEntryOfTheName) {
  const TournamentSummary s = lookup(kTwoEntries, 5);
  // The place path takes the name as written on the line, marker included. The name path below
  // leaves it as plain "Hero".
  EXPECT_EQ(s.target_player, "Hero [2]");
  EXPECT_EQ(s.entry_number, 2u);
  EXPECT_EQ(s.finish_position, 5u);
  EXPECT_EQ(s.prize_text, "$12.50");
  EXPECT_EQ(s.prize_amount, 12.5);
  // Although the lookup asked for place 5, the entry at place 9 is collected too, and both lists
  // are ordered by entry number.
  EXPECT_EQ(s.entries, (std::vector<EntryResult>{{1, 9, 3.0, false}, {2, 5, 12.5, false}}));
  EXPECT_EQ(s.target_player_entry_finish_positions, (std::vector<EntryFinish>{{1, 9}, {2, 5}}));
}

TEST(ResultsLookup, ByNameKeepsLineOrderAndChoosesTheLastEntry) {
  const TournamentSummary s = lookup(kTwoEntries, std::nullopt);
  EXPECT_EQ(s.target_player_entry_finish_positions, (std::vector<EntryFinish>{{2, 5}, {1, 9}}));
  EXPECT_EQ(s.entries, (std::vector<EntryResult>{{1, 9, 3.0, false}, {2, 5, 12.5, false}}));
  // The last entry is the one with the highest entry number, not the lowest line: entry 2 at place
  // 5 wins over entry 1 at place 9.
  EXPECT_EQ(s.finish_position, 5u);
  EXPECT_EQ(s.entry_number, 2u);
  EXPECT_EQ(s.target_player, "Hero");
  EXPECT_EQ(s.prize_amount, 12.5);

  // A place read elsewhere but missing from the list: the hits are listed,
  // the record's own result stays as it was.
  const TournamentSummary missing = lookup(kTwoEntries, 40);
  EXPECT_EQ(missing.finish_position, 40u);
  EXPECT_EQ(missing.entry_number, 0u);
  EXPECT_FALSE(missing.prize_amount);
  EXPECT_EQ(missing.entries.size(), 2u);

  // Without a hit the place stays absent rather than becoming 0.
  const TournamentSummary none = lookup("  1: winner (Peru), $50.00\n", std::nullopt);
  EXPECT_TRUE(none.entries.empty());
  EXPECT_TRUE(none.target_player_entry_finish_positions.empty());
  EXPECT_FALSE(none.finish_position);
}

TEST(ResultsLookup, PrizeTexts) {
  struct Case {
    const char* text;
    std::optional<std::string> prize_text;
    bool still_playing, qualified;
    std::optional<double> amount;
  };
  // An amount of 0.0 and an absent amount differ. Empty or unpriced text such as "10 FPP" gives
  // 0.0, while a player still in or a seat won has no amount yet. The playing phrase must be the
  // whole text apart from case and outer spaces, so "still playing!" is kept as ordinary prize
  // text. In "$1,250.00 (12.5%)" the comma is dropped and the percentage ignored, giving 1250.0.
  const Case cases[] = {
      {"", std::nullopt, false, false, 0.0},
      {"  still PLAYING ", std::nullopt, true, false, std::nullopt},
      {"still playing!", "still playing!", false, false, 0.0},
      {"(Qualified for the Target Tournament)", "Qualified", false, true, std::nullopt},
      {"$1,250.00 (12.5%)", "$1,250.00 (12.5%)", false, false, 1250.0},
      {"\xE2\x82\xAC 7.5", "\xE2\x82\xAC 7.5", false, false, 7.5},
      {"10 FPP", "10 FPP", false, false, 0.0},
      {"Sunday Million ticket", "Sunday Million ticket", false, false, 0.0},
  };
  for (const auto& c : cases) {
    const tsum::PrizeReading r = tsum::parse_prize_text(c.text);
    EXPECT_EQ(r.prize_text, c.prize_text) << c.text;
    EXPECT_EQ(r.still_playing, c.still_playing) << c.text;
    EXPECT_EQ(r.qualified, c.qualified) << c.text;
    EXPECT_EQ(r.prize_amount, c.amount) << c.text;
  }
  // A missing marker means entry 1, but an explicit [0] stays 0. The number 99999999999 does not
  // fit in 32 bits and falls back to 1.
  EXPECT_EQ(tsum::parse_entry_number("5: Hero [3] (x)"), 3u);
  EXPECT_EQ(tsum::parse_entry_number("5: Hero [0] (x)"), 0u);
  EXPECT_EQ(tsum::parse_entry_number("5: Hero (x)"), 1u);
  EXPECT_EQ(tsum::parse_entry_number("5: Hero [99999999999] (x)"), 1u);
}

TEST(ResultsLookup, SeatsNoPrizeAndLinesWithoutCountry) {
  const TournamentSummary seat =
      lookup("  2: Hero (Germany),  (qualified for the target tournament)\n", 2, "Hero", 109.0);
  EXPECT_EQ(seat.prize_text, "Qualified");
  // The seat text carries no amount, so the record takes the target buy-in of 109.0. The entry in
  // the list below keeps its amount absent.
  EXPECT_EQ(seat.prize_amount, 109.0);
  EXPECT_EQ(seat.entries, (std::vector<EntryResult>{{1, 2, std::nullopt, false}}));

  const TournamentSummary bare = lookup("  7: Hero (Canada)\n", 7);
  EXPECT_FALSE(bare.prize_text);
  // No prize on the line leaves the text absent, yet the amount is 0.0, as for an empty prize
  // text.
  EXPECT_EQ(bare.prize_amount, 0.0);

  // The place line is there but no line fits the entry pattern: the one
  // entry comes from the place line itself (a seat keeps its value).
  const TournamentSummary odd = lookup("  3: Hero (Germany (x)),  (qualified for the target tournament)\n", 3, "Hero", 55.0);
  EXPECT_EQ(odd.target_player, "Hero");
  EXPECT_EQ(odd.prize_text, "Qualified");
  // Here the seat's 55.0 reaches the entry as well, unlike the 109.0 case above, where the entry
  // came from the pattern.
  EXPECT_EQ(odd.entries, (std::vector<EntryResult>{{1, 3, 55.0, false}}));
  EXPECT_EQ(odd.target_player_entry_finish_positions, (std::vector<EntryFinish>{{1, 3}}));

  const TournamentSummary marker_only = lookup("  3: Hero [2]\n", 3);
  EXPECT_EQ(marker_only.target_player, "Hero [2]");
  EXPECT_EQ(marker_only.entries, (std::vector<EntryResult>{{2, 3, 0.0, false}}));
}

// Mended: the name must be the whole name on the line.
TEST(ResultsLookup, OnlyTheWholeNameFindsThePlayer) {
  const std::string_view text =
      "  3: SuperHero (Brazil), $40.00\n"
      "  4: Heroine, $30.00\n"
      "  6: Hero Jr (Peru), $10.00\n"
      "  8: HERO (Peru), $4.00\n"
      "  9: superhero, $2.00\n";
  const TournamentSummary s = lookup(text, std::nullopt);
  // The near misses are a longer front, a longer end and an added word. Only "HERO" at place 8
  // equals the name once case is ignored, and without a marker it counts as entry 1.
  EXPECT_EQ(s.target_player_entry_finish_positions, (std::vector<EntryFinish>{{1, 8}}));
  EXPECT_EQ(s.finish_position, 8u);
  EXPECT_EQ(s.prize_amount, 4.0);

  const TournamentSummary nobody = lookup("  3: SuperHero (Brazil), $40.00\n  4: SuperHero, $1.00\n", std::nullopt);
  EXPECT_TRUE(nobody.entries.empty());
  EXPECT_FALSE(nobody.finish_position);

  // The line scan still finds a whole name on a line the pattern misses.
  const TournamentSummary scanned = lookup("  12: hero\n  13: SuperHero, $1.00\n", std::nullopt);
  EXPECT_EQ(scanned.target_player_entry_finish_positions, (std::vector<EntryFinish>{{1, 12}}));
  EXPECT_EQ(scanned.finish_position, 12u);

  // Cyrillic names match whatever their case.
  const TournamentSummary cyr = lookup("  2: \xD0\x98\xD0\x92\xD0\x90\xD0\x9D, $9.00\n", std::nullopt,
                                       "\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD");
  // The line has the name in capitals and the search uses small letters. Their UTF-8 bytes differ,
  // so folding ASCII letters alone would miss it.
  EXPECT_EQ(cyr.finish_position, 2u);
}

// Mended: a line ending in "," has no prize; it must not take the next line
// as its prize, nor hide the next entry of the same player.
TEST(ResultsLookup, LineWithoutPrizeKeepsToItself) {
  const std::string_view text =
      "  30: Hero [2] (Canada),\n"
      "  31: Hero (Canada),\n"
      "  32: other (Chile), still playing\n";
  const TournamentSummary s = lookup(text, 30);
  EXPECT_FALSE(s.prize_text);
  EXPECT_EQ(s.entries, (std::vector<EntryResult>{{1, 31, 0.0, false}, {2, 30, 0.0, false}}));

  const TournamentSummary by_name = lookup(text, std::nullopt);
  EXPECT_EQ(by_name.target_player_entry_finish_positions, (std::vector<EntryFinish>{{2, 30}, {1, 31}}));
  EXPECT_FALSE(by_name.prize_text);
  // The entry chosen is number 2 at place 30. The "still playing" two lines down belongs to
  // another player and must not reach this record.
  EXPECT_FALSE(by_name.still_playing);
}

TEST_F(ResultsLookupDiagnostic, DiagnosticLineOnlyWhenAsked) {
  // Reading the captured text also ends the capture, so each stage starts its own before calling
  // lookup. The variable has to be looked at on every call, since its setting changes between
  // stages of one test.
  testing::internal::CaptureStderr();
  lookup(kTwoEntries, 5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  setenv("TSUM_DIAG", "", 1);
  testing::internal::CaptureStderr();
  lookup(kTwoEntries, 5);
  lookup(kTwoEntries, std::nullopt);
  lookup("nothing here\n", std::nullopt);
  // The place path names the chosen entry. The name path prints (entry, place) pairs in line
  // order, and writes its line even when there are no hits.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[tsum] path=by_pos name=Hero [2] entry=2 pos=5\n"
            "[tsum] path=by_name hits=[(2, 5), (1, 9)]\n"
            "[tsum] path=by_name hits=[]\n");

  setenv("TSUM_DIAG", "\xFF", 1);  // not valid Unicode: off
  testing::internal::CaptureStderr();
  lookup(kTwoEntries, 5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
