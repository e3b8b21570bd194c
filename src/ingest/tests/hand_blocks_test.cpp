/*
 * Checks the path from raw hand-history text to a stored record: splitting into blocks, reading
 * the hand number, working out currency, hash and time, and building the record. The first three
 * tests run tables of inputs with expected results, and a failure prints the case's name or input.
 * The last one builds a parsed hand by hand and changes it step by step, so its later checks
 * depend on the earlier edits.
 */
#include <gtest/gtest.h>

#include "hand_history_core/types.hpp"
#include "ingest/hand_blocks.hpp"
#include "ingest/stored_hand_builder.hpp"
#include "ingest/stored_hashes.hpp"

using namespace chiplore::ingest;

TEST(HandBlocks, SplitsAtHandLines) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> blocks;
  };
  // Neither text ends in a line break, so the expected blocks also show that trailing blank space
  // is cut off, while blank space before the first hand is kept.
  const std::string h1 = "PokerStars Hand #1: a\nline";
  const std::string h2 = "PokerStars Hand #2: b";
  const Case cases[] = {
      {"two hands with blank lines between", h1 + "\n\n\n" + h2 + "\n", {h1, h2}},
      {"blank lines before the first hand stay with it", "\n \n" + h1 + "\n", {"\n \n" + h1}},
      {"text before the first hand is a block", "notes\n" + h1 + "\n", {"notes", h1}},
      {"crlf line ends", "PokerStars Hand #1: a\r\nline\r\n\r\n" + h2, {h1, h2}},
      {"a carriage return inside a line stays", "PokerStars Hand #1: a\rb\r\n\r", {"PokerStars Hand #1: a\rb"}},
      {"text after the last hand stays with it", h1 + "\ntrailer\n", {h1 + "\ntrailer"}},
      {"hand text not at a line start", "x PokerStars Hand #1\n", {}},
      {"no hand line", "hello\nworld\n", {}},
      {"empty", "", {}},
      {"only blank lines", "\n\n  \n", {}},
      {"unicode white space is blank", "\u00a0\n" + h1 + "\u2003\n", {"\u00a0\n" + h1}},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    // The text has a name of its own so that it outlives the blocks, whatever they refer to.
    const auto blocks = split_hand_blocks(text);
    EXPECT_EQ(std::vector<std::string>(blocks.begin(), blocks.end()), c.blocks) << c.name;
  }
}

TEST(HandBlocks, QuickHandIdReadsOnlyAPlainHeader) {
  struct Case {
    const char* block;
    std::optional<std::string_view> id;
  };
  // The accepted form is digits followed directly by a colon, with nothing but white space before
  // the header. No digits, a letter after them or a missing colon all give none.
  const Case cases[] = {
      {"PokerStars Hand #254: Tournament #1", "254"},
      {"\n \nPokerStars Hand #7:", "7"},
      {"PokerStars Hand #: x", std::nullopt},
      {"PokerStars Hand #12a: x", std::nullopt},
      {"PokerStars Hand #12", std::nullopt},
      {"notes\nPokerStars Hand #1:", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(quick_hand_id(c.block), c.id) << c.block;
}

TEST(HandBlocks, CurrencyHashAndTime) {
  struct CurrencyCase {
    const char* first_line;
    const char* currency;
  };
  // Only the first line counts: the EUR on a second line does not change a USD result. A code must
  // stand as a separate word, so EUROPE falls back to USD.
  const CurrencyCase currencies[] = {
      {"Tournament #1, 5+5 EUR Hold'em GBP x\nrest EUR ", "EUR"}, {"x \u20ac5+\u20ac1 y", "EUR"},
      {"x 5+1 GBP y", "GBP"},   {"x \u00a35 y", "GBP"},       {"x 5+1 CAD y", "CAD"},
      {"EUROPE x", "USD"},      {"x $5 USD y\n EUR ", "USD"},
  };
  for (const auto& c : currencies) EXPECT_EQ(block_currency(c.first_line), c.currency) << c.first_line;

  // Fixed values pin the hash itself. Hashes are kept in the database and compared on later
  // imports, so a different algorithm would make stored hands look changed.
  EXPECT_EQ(hand_source_hash(""), "cbf29ce484222325");
  EXPECT_EQ(hand_source_hash("a"), "af63dc4c8601ec8c");

  struct TimeCase {
    std::optional<std::string> text;
    std::optional<std::string> utc;
  };
  // January Eastern time is five hours behind UTC, so 09:15:07 becomes 14:15:07; in July it is
  // four, so 09:05 becomes 13:05. The 2006 rows need the daylight-saving rules of that year, when
  // summer time ended in October: under the later rules 3 November would give 13:33:53. A time
  // without a zone is read as Eastern.
  const TimeCase times[] = {
      {"2024/01/05 15:15:07 CET [2024/01/05 09:15:07 ET]", "2024-01-05T14:15:07+00:00"},
      {"2024/07/01 09:05:00 ET", "2024-07-01T13:05:00+00:00"},
      {"2024/11/03 01:30:00 ET", std::nullopt},  // repeated hour
      {"2024/03/10 02:30:00 ET", std::nullopt},  // spring gap
      {"2024/02/30 10:00:00 ET", std::nullopt},
      {"2006/11/03 9:33:53 ET", "2006-11-03T14:33:53+00:00"},  // old histories: a one-digit hour
      {"2006/11/03 9:33:53", "2006-11-03T14:33:53+00:00"},
      {"2006/11/03 9:33 ET", std::nullopt},
      {"2024/01/05 09:15", std::nullopt},
      {"2024/01/05 09:15:0\u00e9", std::nullopt},  // the 19th byte cuts a character
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : times) EXPECT_EQ(played_at_from_text(c.text), c.utc) << c.text.value_or("none");
}

TEST(HandBlocks, StoredHandFields) {
  chiplore::hh::ParsedHand hand;
  hand.hand_id = "42";
  hand.tournament.tournament_id = "77";
  hand.tournament.big_blind = 20;
  // The total is left unset, so the builder must add up the parts: 5 + 5 + 1 = 11.
  hand.tournament.buy_in = {std::nullopt, 5.0, 5.0, 1.0};
  hand.players = {{1, "Villain", 900, 5.0, false}, {2, "Hero", 1500, 5.0, true}};
  chiplore::hh::HeroSummary hero;
  hero.result = {"Hero", 1600, 100, 7.5, 2.5, 1};
  hero.was_all_in = true;
  hand.hero = hero;
  hand.winners = {"Hero", "Villain"};
  auto s = build_stored_hand(hand, "PokerStars Hand #42: x EUR y", "/hh/file.txt");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->hero_name, "Hero");
  // 1500 is the stack at Hero's seat; the summary's 1600 is the ending stack.
  EXPECT_EQ(s->initial_stack, 1500);
  // 100 net chips over a big blind of 20; the next check is 1600 over 20.
  EXPECT_EQ(s->net_bb, 5.0);
  EXPECT_EQ(s->stack_bb, 80.0);
  EXPECT_EQ(s->bounty_won, 2.5);
  EXPECT_FALSE(s->net_ev_chips);
  EXPECT_EQ(s->winners, "Hero, Villain");
  EXPECT_EQ(s->buyin_total, 11.0);
  EXPECT_EQ(s->currency, "EUR");
  EXPECT_EQ(s->tournament_name, "Tournament #77");

  // Without a hero and without a big blind.
  hand.hero.reset();
  // The flag must go as well, or the builder would still take the name from this player.
  hand.players[1].is_hero = false;
  hand.tournament.big_blind.reset();
  s = build_stored_hand(hand, "b", "/hh/file.txt");
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->hero_name);
  EXPECT_EQ(s->initial_stack, 0);
  EXPECT_FALSE(s->net_bb);
  EXPECT_EQ(s->stack_bb, 0);

  // A single space shows that blank, not just empty, ids are refused.
  hand.tournament.tournament_id = " ";
  auto missing = build_stored_hand(hand, "b", "/hh/file.txt");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "parsed hand 42 is missing tournament_id");
  // Both ids are blank now, and the message shows that the hand id is checked first.
  hand.hand_id = "";
  EXPECT_EQ(build_stored_hand(hand, "b", "p").error().message(), "parsed hand is missing hand_id");
}
