/*
 * Pins down the small vocabulary of the hand-history code: stored names, error messages, the
 * defaults of a new hand, and the readers for money, chips and player names. Most expectations are
 * literal texts or tables of input and result, so a changed spelling or rule shows up as a named
 * case. The tests share no state and can run in any order. The readers return either a value or an
 * error, and the tests look at both sides.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "hand_history_core/text.hpp"
#include "hand_history_core/types.hpp"

namespace hh = chiplore::hh;

TEST(Vocabulary, StreetAndActionNamesAreTheStoredTexts) {
  EXPECT_EQ(hh::to_string(hh::Street::Preflop), "Preflop");
  EXPECT_EQ(hh::to_string(hh::Street::Showdown), "Showdown");
  EXPECT_EQ(hh::to_string(hh::ActionType::Fold), "Fold");
  EXPECT_EQ(hh::to_string(hh::ActionType::CollectSidePot6), "CollectSidePot6");
  EXPECT_EQ(hh::to_string(hh::ActionType::UncalledBetReturned), "UncalledBetReturned");
  EXPECT_EQ(hh::to_string(hh::ActionType::WinsTournament), "WinsTournament");
  // No two kinds share a stored text.
  const std::set<std::string_view> actions(hh::kActionTypeNames.begin(), hh::kActionTypeNames.end());
  const std::set<std::string_view> streets(hh::kStreetNames.begin(), hh::kStreetNames.end());
  EXPECT_EQ(actions.size(), hh::kActionTypeNames.size());
  EXPECT_EQ(streets.size(), hh::kStreetNames.size());
}

TEST(Vocabulary, ChipRangesAreContiguous) {
  // The index doubles as the enumerator's value, so ActionType must count from 0 in the order of
  // kActionTypeNames. Kinds 2 to 10 put chips in, 14 to 21 take them back, and the rest do
  // neither. A kind inserted before or inside a range shifts the numbers and fails here.
  for (std::size_t i = 0; i < hh::kActionTypeNames.size(); ++i) {
    const auto t = static_cast<hh::ActionType>(i);
    EXPECT_EQ(hh::puts_chips_in(t), i >= 2 && i <= 10) << hh::to_string(t);
    EXPECT_EQ(hh::takes_chips_back(t), i >= 14 && i <= 21) << hh::to_string(t);
  }
}

TEST(Vocabulary, ErrorMessages) {
  struct Case {
    hh::ParseErrorKind kind;
    std::string text;
    std::string message;
  };
  // Where a text is given, it follows a fixed lead and a colon: "$5" becomes "Invalid chip count:
  // $5". The four kinds tried with an empty text give a bare sentence without a colon.
  const std::vector<Case> cases{
      {hh::ParseErrorKind::MissingHeader, "", "Hand history missing header line"},
      {hh::ParseErrorKind::InvalidHeader, "PokerStars Hand #x", "Invalid header format: PokerStars Hand #x"},
      {hh::ParseErrorKind::MissingTable, "", "Missing table information"},
      {hh::ParseErrorKind::InvalidSeat, "Seat 300: A (1 in chips)",
       "Invalid seat information: Seat 300: A (1 in chips)"},
      {hh::ParseErrorKind::InvalidAction, "x", "Invalid action format: x"},
      {hh::ParseErrorKind::InvalidStreet, "x", "Invalid street transition: x"},
      {hh::ParseErrorKind::MissingHeroCards, "", "Hero cards not found in hand"},
      {hh::ParseErrorKind::InvalidCurrency, "$1.2.3", "Invalid currency format: $1.2.3"},
      {hh::ParseErrorKind::InvalidChipCount, "$5", "Invalid chip count: $5"},
      {hh::ParseErrorKind::InvalidDate, "x", "Invalid date format: x"},
      {hh::ParseErrorKind::UnexpectedEnd, "", "Unexpected end of hand history"},
      {hh::ParseErrorKind::Inconsistent, "No players found", "Inconsistent data: No players found"},
  };
  for (const Case& c : cases) {
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments;
    // the comparison with ParseError in the money test needs them too.
    EXPECT_EQ((hh::ParseError{c.kind, c.text}.message()), c.message);
  }
}

TEST(Vocabulary, NewHandRecord) {
  // Declared without braces or values, so what is checked below are the record's own defaults.
  const hh::ParsedHand h;
  EXPECT_EQ(h.site, "PokerStars");
  EXPECT_TRUE(h.hand_id.empty());
  EXPECT_TRUE(h.tournament.tournament_id.empty());
  EXPECT_EQ(h.tournament.tournament_type, 0);
  EXPECT_FALSE(h.tournament.buy_in.total || h.tournament.buy_in.bounty || h.tournament.game_type ||
               h.tournament.level || h.tournament.small_blind || h.tournament.big_blind ||
               h.tournament.ante);
  EXPECT_FALSE(h.table_id || h.max_seats || h.button_seat || h.hero || h.total_pot || h.date_time_text);
}

TEST(ParseMoney, ReadsAmountsAndRefusesOthers) {
  struct Case {
    std::string text;
    // Empty marks a text that must be refused.
    std::optional<double> value;
  };
  // Symbols and commas go first, then the whole rest must be a number: "$1,234.50" is read as
  // 1234.50, while "$" leaves nothing and is refused. Spaces are not trimmed. The literals are
  // split before the digits because a hex escape takes every hex digit that follows, so "\xAC5"
  // would be one escape.
  const std::vector<Case> cases{
      {"$1,234.50", 1234.5},
      {"\xE2\x82\xAC" "5", 5.0},              // €5
      {"\xC3\xA2\xE2\x80\x9A\xC2\xAC" "5", 5.0},  // "â‚¬5": € read through the wrong code page
      // "Â£7.25": the pound sign through the wrong code page; it holds a "£",
      // which must not be removed on its own first.
      {"\xC3\x82\xC2\xA3" "7.25", 7.25},
      {"\xC2\xA3" "3", 3.0},                   // £3
      {"\xE2\x82\xA4" "2", 2.0},               // ₤2
      {"0.98", 0.98},
      {"+4", 4.0},
      {"-2.5", -2.5},
      {"1e3", 1000.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"1.2.3", std::nullopt},
      {"", std::nullopt},
      {"$", std::nullopt},
      {"1 000", std::nullopt},
      {" 5", std::nullopt},
      {"5x", std::nullopt},
      {"0x10", std::nullopt},
      {"1e", std::nullopt},
      {"\xD9\xA1", std::nullopt},  // an Arabic-Indic digit is no ASCII digit
  };
  for (const Case& c : cases) {
    const auto v = hh::parse_money(c.text);
    if (c.value) {
      ASSERT_TRUE(v.has_value()) << c.text;
      EXPECT_DOUBLE_EQ(*v, *c.value) << c.text;
    } else {
      ASSERT_FALSE(v.has_value()) << c.text;
      // The error carries the text as it was given, with its currency sign and commas still in
      // place.
      EXPECT_EQ(v.error(), (hh::ParseError{hh::ParseErrorKind::InvalidCurrency, c.text}));
    }
  }
}

TEST(ParseMoney, AcceptsInfinityAndNanWords) {
  EXPECT_TRUE(std::isinf(*hh::parse_money("inf")));
  // isinf is true for either sign, so the minus itself is not checked here.
  EXPECT_TRUE(std::isinf(*hh::parse_money("-Infinity")));
  EXPECT_TRUE(std::isnan(*hh::parse_money("NaN")));
  // Too large for a double, yet read as infinity and not refused, so a successful result need not
  // be finite.
  EXPECT_TRUE(std::isinf(*hh::parse_money("1e999")));
  EXPECT_FALSE(hh::parse_money("nan(1)").has_value());
  EXPECT_FALSE(hh::parse_money("infinit").has_value());
}

TEST(ParseChips, ReadsCommasAndFractionsButNoCurrency) {
  EXPECT_DOUBLE_EQ(*hh::parse_chips("12,500"), 12500.0);
  EXPECT_DOUBLE_EQ(*hh::parse_chips("1,000,000"), 1e6);
  EXPECT_DOUBLE_EQ(*hh::parse_chips("37.5"), 37.5);
  // Above 2^53, about 9.007e15, a double no longer holds every whole number. The literal is
  // rounded the same way, so the two still agree.
  EXPECT_DOUBLE_EQ(*hh::parse_chips("123456789012345678"), 123456789012345678.0);
  // parse_money takes a dollar sign, parse_chips does not, and its error has a kind of its own,
  // seen here through the message.
  const auto bad = hh::parse_chips("$100");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "Invalid chip count: $100");
  EXPECT_FALSE(hh::parse_chips("").has_value());
}

TEST(CleanPlayerName, RemovesPositionEndingsInOrder) {
  // The cases fix the order: button endings first, repeated ones included, then small blind, then
  // big blind, each only at the end of the name. "Ann (small blind) (big blind)" is not yet at its
  // small blind when that step runs, so only the big blind goes. A text that is nothing but
  // "(button)" is kept, so the name does not become empty.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"  Lucky Luke  ", "Lucky Luke"},
      {"Ann (small blind)", "Ann"},
      {"Ann (big blind)", "Ann"},
      {"Ann (button) (button)", "Ann"},
      // The button ending is not last when its step runs, so it stays.
      {"Ann (button) (small blind)", "Ann (button)"},
      {"Ann (small blind) (button)", "Ann"},
      {"Ann (big blind) (small blind)", "Ann"},
      {"Ann (small blind) (big blind)", "Ann (small blind)"},
      {"(button)", "(button)"},
      {"Ann\xE2\x80\x83", "Ann"},  // em space
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(hh::clean_player_name(in), out) << in;
}

