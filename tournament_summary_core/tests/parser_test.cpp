/*
 * Checks the summary parser from text to record, mostly on the shared fixtures and partly on short
 * texts built in place. Most tests go through read(), which parses to JSON and loads that JSON
 * back, so a mistake in the parser, the writer or the reader can fail them. The tests on line
 * endings and threads compare the JSON text itself, which also catches a difference in a field
 * that no other test looks at.
 */
#include "tournament_summary_core/parser.hpp"

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace tsum = chiplore::tsum;
namespace fx = tsum_fixtures;
using tsum::EntryResult;
using tsum::TournamentSummary;

namespace {

TournamentSummary read(std::string_view text, std::string_view hero = "Hero") {
  // Parsing yields JSON text, so the record is rebuilt from it before it is checked.
  auto back = tsum::summary_from_json(tsum::parse_summary_json(text, hero));
  // The streamed message is evaluated only when the check fails, so error() is not called on a
  // good result. EXPECT_TRUE does not stop the test, which is why the next line needs a default
  // record to return.
  EXPECT_TRUE(back) << back.error().message();
  return back ? *back : TournamentSummary{};
}

}  // namespace

TEST(SummaryReader, EmptyTextGivesTheStartingRecord) {
  TournamentSummary expected;
  // The name asked for is kept even when the text holds nothing to read.
  expected.target_player = "Hero";
  EXPECT_EQ(read(""), expected);
  EXPECT_EQ(read("\n"), expected);
}

TEST(SummaryReader, FinishedInTheMoney) {
  const TournamentSummary s = read(fx::kInTheMoney);
  EXPECT_EQ(s.tournament_id, "3719984410");
  EXPECT_EQ(s.game_type, "No Limit Hold'em");
  // The second line of this text is the buy-in, which is not taken for a tournament type.
  EXPECT_FALSE(s.tournament_type);
  EXPECT_EQ(s.buyin_amount, 10.0);
  EXPECT_EQ(s.fee_amount, 1.0);
  EXPECT_EQ(s.currency, "USD");
  EXPECT_EQ(s.total_players, 45u);
  EXPECT_EQ(s.prize_pool, 450.0);
  EXPECT_FALSE(s.added_money);
  // Comes from the bracketed 13:30 ET: in January Eastern time is five hours behind UTC, which
  // gives 18:30. The local CET time is not used.
  EXPECT_EQ(s.start_time_utc, "2024-01-15T18:30:00+00:00");
  EXPECT_EQ(s.end_time_utc, "2024-01-15T21:04:10+00:00");
  EXPECT_EQ(s.target_player, "Hero");
  EXPECT_EQ(s.finish_position, 3u);
  EXPECT_EQ(s.entry_number, 1u);
  EXPECT_FALSE(s.still_playing);
  EXPECT_EQ(s.prize_text, "$63.00 (14%)");
  EXPECT_EQ(s.prize_amount, 63.0);
  EXPECT_EQ(s.elimination_hand_id, "250019283746");
  EXPECT_EQ(s.entries, (std::vector<EntryResult>{{1, 3, 63.0, false}}));
  EXPECT_EQ(s.target_player_entry_finish_positions, (std::vector<tsum::EntryFinish>{{1, 3}}));
  EXPECT_TRUE(s.player_results.empty());
  // The parser is given a text and a player name, so it has no file name to store.
  EXPECT_FALSE(s.file_name);
}

TEST(SummaryReader, OutOfTheMoneyAndStillPlaying) {
  const TournamentSummary out = read(fx::kOutOfTheMoney);
  EXPECT_EQ(out.finish_position, 36u);
  EXPECT_FALSE(out.prize_text);
  // An empty prize counts as 0.0, while the prize text stays unset.
  EXPECT_EQ(out.prize_amount, 0.0);
  EXPECT_EQ(out.entries, (std::vector<EntryResult>{{1, 36, 0.0, false}}));
  EXPECT_EQ(out.start_time_utc, std::nullopt);  // only the bracketed Eastern time is read

  const TournamentSummary live = read(fx::kStillPlaying);
  EXPECT_EQ(live.finish_position, 12u);
  EXPECT_TRUE(live.still_playing);
  // A player still in play has no amount at all, unlike the 0.0 of a player who finished without a
  // prize.
  EXPECT_FALSE(live.prize_amount);
  EXPECT_EQ(live.entries, (std::vector<EntryResult>{{1, 12, std::nullopt, true}}));
  EXPECT_EQ(live.start_time_utc, "2024-03-09T19:00:00+00:00");
}

TEST(SummaryReader, SeveralReEntries) {
  const TournamentSummary s = read(fx::kReEntries);
  // The lookup by place replaces the name asked for with the one on the line, entry marker
  // included. The marker is cut off again before the other entries are searched, or entries 1 and
  // 2 would not be found.
  EXPECT_EQ(s.target_player, "Hero [3]");
  EXPECT_EQ(s.entry_number, 3u);
  EXPECT_EQ(s.finish_position, 14u);
  EXPECT_EQ(s.prize_amount, 30.0);
  EXPECT_EQ(s.re_entries, 2u);
  EXPECT_EQ(s.re_entry_cost, 22.0);
  // Sorted by entry number, although the text lists places 14, 88 and 130 in that order.
  EXPECT_EQ(s.entries,
            (std::vector<EntryResult>{{1, 130, 0.0, false}, {2, 88, 0.0, false}, {3, 14, 30.0, false}}));
  EXPECT_EQ(s.target_player_entry_finish_positions, (std::vector<tsum::EntryFinish>{{1, 130}, {2, 88}, {3, 14}}));
  EXPECT_EQ(s.end_time_utc, "2024-02-03T06:12:45+00:00");

  // The re-entry count names the entry when no line told it.
  const TournamentSummary unnamed = read(
      "PokerStars Tournament #1, No Limit Hold'em\nBuy-In: $1/$0.10 USD\n"
      "You made 2 re-entries for a total of $2.20.\n");
  // Two re-entries after the first entry make this the third.
  EXPECT_EQ(unnamed.entry_number, 3u);
  EXPECT_EQ(unnamed.re_entry_cost, 2.2);
}

TEST(SummaryReader, BountiesSatellitesFreerollsAndCurrencies) {
  const TournamentSummary ko = read(fx::kBounties);
  EXPECT_EQ(ko.buyin_amount, 24.55);  // prize-pool part and bounty part; the fee comes last
  EXPECT_EQ(ko.fee_amount, 2.45);
  EXPECT_EQ(ko.finish_position, 1u);
  EXPECT_EQ(ko.prize_amount, 402.1);
  // In May Eastern time is four hours behind UTC, so 0:30 becomes 04:30.
  EXPECT_EQ(ko.end_time_utc, "2024-05-21T04:30:00+00:00");

  const TournamentSummary sat = read(fx::kSatellite);
  EXPECT_EQ(sat.tournament_type, "Super Satellite");
  EXPECT_EQ(sat.added_money, 20.0);
  EXPECT_EQ(sat.target_tournament_id, "3720000001");
  EXPECT_EQ(sat.target_tournament_buyin, 100.0);
  // A fixed word replaces the phrase on the line.
  EXPECT_EQ(sat.prize_text, "Qualified");
  EXPECT_EQ(sat.prize_amount, 100.0);  // a seat counts as the target buy-in
  // The seat's value goes to the summary only; the entry record keeps no amount.
  EXPECT_EQ(sat.entries, (std::vector<EntryResult>{{1, 2, std::nullopt, false}}));

  const TournamentSummary free = read(fx::kFreeroll);
  EXPECT_EQ(free.tournament_type, "Freeroll");
  EXPECT_FALSE(free.buyin_amount);
  // The currency stays unset although the pool line says USD, because this text has no buy-in
  // line.
  EXPECT_FALSE(free.currency);
  EXPECT_EQ(free.added_money, 250.0);
  EXPECT_EQ(free.prize_amount, 20.0);
  EXPECT_EQ(free.elimination_hand_id, "250011111111");

  const TournamentSummary eur = read(fx::kEuro);
  EXPECT_EQ(eur.buyin_amount, 9.04);
  EXPECT_EQ(eur.fee_amount, 0.96);
  EXPECT_EQ(eur.currency, "EUR");
  EXPECT_EQ(eur.prize_pool, 81.36);
  EXPECT_EQ(eur.prize_text, "\xE2\x82\xAC" "24.41 (30%)");
  EXPECT_EQ(eur.prize_amount, 24.41);
}

TEST(SummaryReader, BuyInLines) {
  struct Case {
    const char* line;
    std::optional<double> buyin, fee;
    std::optional<std::string> currency;
  };
  // The expected values show that a number without a recognized sign counts in hundredths:
  // 1000/100 becomes 10.0 and 1.0, and 100 FPP becomes 1.0. A single amount gives a fee of 0.0,
  // whereas a line with no amount leaves both unset but still yields its currency code.
  const Case cases[] = {
      {"Buy-In: $10.00/$1.00 USD", 10.0, 1.0, "USD"},
      {"Buy-In: $5 USD", 5.0, 0.0, "USD"},
      {"Buy-In: 1000/100", 10.0, 1.0, std::nullopt},
      {"Buy-In: \xE2\x82\xB9" "500 INR", 5.0, 0.0, "INR"},  // the rupee sign does not count as a sign
      {"Buy-In: \xC2\xA3" "20/\xC2\xA3" "2 GBP", 20.0, 2.0, "GBP"},
      {"Buy-In: 100 FPP", 1.0, 0.0, "FPP"},
      {"Buy-In: $1,000.00/$50.00 USD", 1000.0, 50.0, "USD"},  // thousands separators
      {"Buy-In: $250.00/$250.00/$30.00 USD", 500.0, 30.0, "USD"},  // knockout: prize pool + bounty, then fee
      {"  Buy-In: free SC", std::nullopt, std::nullopt, "SC"},
  };
  for (const auto& c : cases) {
    // A filler second line puts the buy-in on the third, so it must be found by its label. The
    // streamed line at each check tells which case failed.
    const TournamentSummary s = read(std::string("PokerStars Tournament #1, NLHE\nline two\n") + c.line + "\n");
    EXPECT_EQ(s.buyin_amount, c.buyin) << c.line;
    EXPECT_EQ(s.fee_amount, c.fee) << c.line;
    EXPECT_EQ(s.currency, c.currency) << c.line;
  }
}

TEST(SummaryReader, HeaderTotalsAndFinishLines) {
  const TournamentSummary a = read(
      "PokerStars Tournament #123456789, $10+$1 NL Hold'em Freezeout  \n"
      "    \n"
      "1,234 players\n"
      "Total Prize Pool: $1,250.00 USD\n"
      "You finished in 1,234th place.\n"
      "Hero was eliminated at hand #987654321 by someone\n");
  EXPECT_EQ(a.tournament_id, "123456789");
  EXPECT_EQ(a.game_type, "$10+$1 NL Hold'em Freezeout");
  // A second line of blanks gives an empty type, which is not the same as no type.
  EXPECT_EQ(a.tournament_type, "");
  EXPECT_EQ(a.total_players, 234u);
  EXPECT_FALSE(a.prize_pool);
  // No results line has this place, so the lookup by place fails and the one by name finds no hit.
  // The place read from the finish line must survive both.
  EXPECT_EQ(a.finish_position, 1234u);
  // The finish line has no hand in parentheses here; the number comes from a separate line.
  EXPECT_EQ(a.elimination_hand_id, "987654321");

  const TournamentSummary b = read("Tournament History\nFreezeout\nYou finished the tournament.\n");
  EXPECT_FALSE(b.tournament_id);
  EXPECT_EQ(b.tournament_type, "Freezeout");
  // "You finished" without a place counts as still playing. The last check of this test shows that
  // a finish place in the same text overrides it.
  EXPECT_TRUE(b.still_playing);

  // A prize pool that is a ticket has no amount; a later line's date is not one.
  EXPECT_FALSE(read("Total Prize Pool: Sunday Million ticket\n"
                    "Tournament started 2024/03/19 19:18:27 CET [2024/03/19 14:18:27 ET]\n")
                   .prize_pool);
  // The tab and the euro sign are skipped as characters that are neither digits nor line feeds.
  EXPECT_EQ(read("Total Prize Pool:\t\xE2\x82\xAC" "81.36 EUR\n").prize_pool, 81.36);

  // A text of one line has no second line, so the type is unset and not empty.
  EXPECT_FALSE(read("PokerStars Tournament #5, NLHE").tournament_type);
  EXPECT_FALSE(read("PokerStars Tournament #5, NLHE\nYou finished in 2nd place.\nYou finished the tournament.\n")
                   .still_playing);
}

TEST(SummaryReader, EasternTimes) {
  // The offset follows the date: 18:30 in January becomes 23:30 UTC, 9:05 in July becomes 13:05. A
  // wall time that the clock change skips or repeats gives no value, since it has no single UTC
  // time. The time pattern only counts digits, so month 13, hour 24 and February 30 pass it and
  // must be refused during conversion.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"2024/01/15 18:30:00", "2024-01-15T23:30:00+00:00"},
      {"2024/07/01 9:05:00", "2024-07-01T13:05:00+00:00"},
      {"2024/07/01   23:59:59", "2024-07-02T03:59:59+00:00"},
      {"2024/03/10 02:30:00", std::nullopt},  // spring-forward gap
      {"2024/03/10 03:00:00", "2024-03-10T07:00:00+00:00"},
      {"2024/11/03 01:30:00", std::nullopt},  // autumn overlap
      {"2024/11/03 02:00:00", "2024-11-03T07:00:00+00:00"},
      {"2024/02/30 10:00:00", std::nullopt},
      {"2024/13/01 10:00:00", std::nullopt},
      {"2024/01/01 24:00:00", std::nullopt},
  };
  for (const auto& [wall, utc] : cases) {
    const std::string text = std::string("Tournament started 2024 CET [") + wall + " ET]\n";
    EXPECT_EQ(read(text).start_time_utc, utc) << wall;
  }
}

TEST(SummaryReader, ByteOrderMarksAndCrlfReadAsPlainText) {
  for (std::string_view fixture : {fx::kInTheMoney, fx::kReEntries, fx::kSatellite, fx::kEuro, fx::kStillPlaying}) {
    const std::string plain = tsum::parse_summary_json(fixture, "Hero");
    EXPECT_EQ(tsum::parse_summary_json(fx::with_crlf(fixture), "Hero"), plain);
    EXPECT_EQ(tsum::parse_summary_json("\xEF\xBB\xBF" + std::string(fixture), "Hero"), plain);
    // Two marks in a row must both go, together with the carriage returns.
    EXPECT_EQ(tsum::parse_summary_json("\xEF\xBB\xBF\xEF\xBB\xBF" + fx::with_crlf(fixture), "Hero"), plain);
  }
}

TEST(SummaryReader, LargeField) {
  // Place 15582 lies beyond the three paid places, so its line ends in a comma and the entry gets
  // 0.0.
  const TournamentSummary s = read(fx::large_field(30000, 15582));
  EXPECT_EQ(s.total_players, 30000u);
  EXPECT_EQ(s.finish_position, 15582u);
  EXPECT_EQ(s.entries, (std::vector<EntryResult>{{1, 15582, 0.0, false}}));
  const TournamentSummary winner = read(fx::large_field(30000, 2));
  EXPECT_EQ(winner.prize_amount, 1250.0);
}

// A text of megabytes without digits is read in one linear pass per pattern;
// a pattern that rescanned from every position would stall here.
TEST(SummaryReader, LongTextWithoutDigits) {
  // The repeated line contains the literal tail of the added-money pattern. Without it that search
  // would be skipped and the test would not exercise the pattern.
  std::string text;
  while (text.size() < (2u << 20)) text += "Total Prize Pool: USD added to the prize pool by PokerStars Hero (x),\n \n";
  const TournamentSummary s = read(text);
  EXPECT_FALSE(s.prize_pool);
  EXPECT_FALSE(s.added_money);
}

// When the pattern for a name cannot be compiled, the lookup goes on without it: by name, the line
// scan still runs and here finds nobody.
TEST(SummaryReader, NameTooLongForAPatternFindsNothing) {
  const std::string name(100000, 'x');
  const TournamentSummary s = read(fx::kStillPlaying, name);
  EXPECT_EQ(s.target_player, name);
  EXPECT_TRUE(s.entries.empty());
  EXPECT_FALSE(s.finish_position);

  // The same for a huge name on the player's own place line.
  const TournamentSummary own = read("You finished in 2nd place.\n  2: " + name + " (Peru), $5.00\n");
  EXPECT_EQ(own.finish_position, 2u);
  EXPECT_EQ(own.prize_amount, 5.0);
  // The place line is read without a pattern for the name. With no pattern to collect entries, the
  // single entry is built from that line.
  EXPECT_EQ(own.entries, (std::vector<EntryResult>{{1, 2, 5.0, false}}));
}

TEST(SummaryReader, ThreadsReadAtTheSameTime) {
  const std::vector<std::string_view> texts{fx::kInTheMoney, fx::kReEntries, fx::kSatellite, fx::kEuro};
  std::vector<std::string> expected;
  // These calls run before the threads start, so the shared patterns are already compiled; the
  // threads test parsing with them side by side.
  for (auto t : texts) expected.push_back(tsum::parse_summary_json(t, "Hero"));
  // One slot for each thread, so no two threads write the same counter and no lock is needed.
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k) {
    // The index is captured by value because the loop changes it while threads run. The other
    // captures are references, which stay valid because the threads are joined before the test
    // ends.
    threads.emplace_back([&, k] {
      for (int round = 0; round < 50; ++round) {
        for (std::size_t i = 0; i < texts.size(); ++i) {
          if (tsum::parse_summary_json(texts[i], "Hero") != expected[i]) ++mismatches[static_cast<std::size_t>(k)];
        }
      }
    });
  }
  // The counters may be read only after the joins.
  for (auto& t : threads) t.join();
  EXPECT_EQ(mismatches, (std::vector<int>(4, 0)));
}
