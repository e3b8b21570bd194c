/*
 * Pins the JSON text of the dashboard answer and checks the ways of sending and freeing it. The
 * snapshot from pinned_snapshot feeds all the tests: its text is compared as a whole, row by row,
 * without the tournament list, and with a list cut into parts by EntryParts. The last test grows
 * it to 5000 rows and hands it to free_in_background. Comparisons are made on text, which also
 * works for the row that holds NaN, a value that never equals itself.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "chiplore/json.hpp"

#include "models/dashboard.hpp"

namespace chiplore::models {
namespace {

// A snapshot that reaches every branch of the dashboard's text: escapes,
// ill-formed and multi-byte UTF-8, absent optionals, numbers of every
// notation and the non-finite ones, a row in two lists, a chip history.
DashboardSnapshot pinned_snapshot() {
  DashboardSnapshot s;
  s.config.hero_name = "Hero \"H\"";
  s.config.hand_history_dir = "C:\\PokerStars\\HandHistory";
  s.config.base_currency = "EUR";
  // Written as 1.1, 55.0 and 1e+16: the whole number gains a decimal point and the large one moves
  // to exponent form with a plus sign.
  s.config.buy_in_levels = {1.1, 55, 1e16};
  s.db_path = "/home/h\xc3\xa9ro/chiplore.sqlite3";
  s.updated_at = "2025-05-05T12:00:00.123456789+00:00";
  s.lifetime = {1200, 19, -0.5};

  TournamentRow a;
  a.tournament_id = "3918200981";
  a.entry_number = 2;
  a.name = "Caf\xc3\xa9 \xe2\x99\xa0 \"Hot\" \\ $22\t\x01\n\xff end";
  a.game_type = "Hold'em No Limit";
  a.tournament_type = "Bounty Builder";
  a.status = "Finished";
  // The sum is not the double nearest to 0.3, so its text needs 17 digits: 0.30000000000000004.
  a.buy_in = 0.1 + 0.2;
  a.fee = 1e-7;
  a.bounty_buy_in = 123456.789;
  a.currency = "GBP";
  // This is 2^53 + 1, which no double holds exactly; an integer passed through a double would come
  // out ending in 992.
  a.total_players = 9007199254740993;
  a.finish_position = -1;
  a.prize_amount = 4503599627370497.0;
  a.bounties_won = 999999999999999.9;
  a.bounty_count = INT64_MIN;
  a.re_entries = INT64_MAX;
  // Negative zero compares equal to zero, but the text keeps its sign: -0.0.
  a.profit = -0.0;
  a.start_time = "2025-05-01T20:00:00+00:00";
  a.end_time = "2025-05-01T23:30:00-04:00";
  a.last_played_at = "";
  a.stack_chips = 1e15;
  // Small numbers change notation by size: this one is written out as 0.000012345, while the fee's
  // 1e-7 keeps its exponent.
  a.stack_bb = 0.000012345;
  a.hands_count = 92;
  // Two stray continuation bytes give two replacement characters, not one for the run.
  a.source_path = "/hh/\x80\x80.txt";
  a.accounting_date = "2025-05-01";
  a.adjusted = true;
  // JSON has no number for NaN or the infinities, so these three come out as null, just like an
  // absent optional.
  a.base_buy_in = std::numeric_limits<double>::quiet_NaN();
  a.base_prize_amount = std::numeric_limits<double>::infinity();
  a.base_bounties_won = -std::numeric_limits<double>::infinity();
  // The smallest positive double; the chip history below holds the largest.
  a.base_profit = 5e-324;
  a.chip_history = {{"2025-05-01T20:00:00Z", 1500, 15, "254001"}, {"t\"2", 1.7976931348623157e308, -2.5e-7, ""}};

  TournamentRow b;  // every field at its default
  TournamentRow c;
  c.tournament_id = "77";
  c.name = "Sunday Million";
  c.status = "Live";
  // profit stays at 0.0 beside this buy-in of 215, and the expected text says the same: the writer
  // copies fields and works nothing out.
  c.buy_in = 215;
  c.currency = "USD";
  c.base_buy_in = 198.43;
  c.base_profit = -198.43;
  c.stack_chips = 12345.5;
  c.stack_bb = 61.7275;

  // Each row stands in a short list and in the full one and is written in full both times. The
  // full list's order differs from any text in the short lists, which the search in
  // TheListApartInParts relies on.
  s.live_tournaments = {c};
  s.recent_finishes = {a, b};
  s.tournaments = {c, a, b};
  // The second session sits on the change of notation: 1e-5 is written as 0.00001, but 1e-6 as
  // 1e-6.
  s.sessions = {{"2025-05-10", 2, 164, 0, 18.75, -145.25}, {"2025-05-01", 1, 1e-5, 1e-6, 0, -1e-5}};
  s.import_events = {{2, "2025-05-05T11:00:00+00:00", "hand_history", "/hh/\"a\".txt", "error", "line 3:\tbad"},
                     {1, "2025-05-05T10:00:00+00:00", "watcher", "", "ok", ""}};
  return s;
}

// The answer the page and its cached snapshots read, pinned byte for byte.
TEST(DashboardTextTest, SnapshotTextIsPinned) {
  // The literals are split after hex escapes because a \x escape takes in every hex digit that
  // follows it. The pieces also break inside words, such as dayBoundar and yHour, so a search of
  // this source for a key can miss some of its places.
  EXPECT_EQ(serialize_dashboard(pinned_snapshot()),
      "{\"config\":{\"heroName\":\"Hero \\\"H\\\"\",\"handHistoryDir\":\"C:\\\\PokerStars\\\\HandHistory\","
      "\"tournamentSummaryDir\":null,\"watcherEnabled\":true,\"timezone\":\"America/New_York\",\"dayBoundar"
      "yHour\":3,\"baseCurrency\":\"EUR\",\"buyInLevels\":[1.1,55.0,1e+16]},\"dbPath\":\"/home/h\xc3"""
      "\xa9""ro/chiplore.sqlite3\",\"updatedAt\":\"2025-05-05T12:00:00.123456789+00:00\",\"lifetime\":{\"ha"
      "nds\":1200,\"allInHands\":19,\"evChips\":-0.5},\"liveTournaments\":[{\"tournamentId\":\"77\",\"entry"
      "Number\":1,\"name\":\"Sunday Million\",\"gameType\":null,\"tournamentType\":null,\"status\":\"Live\""
      ",\"buyIn\":215.0,\"fee\":0.0,\"bountyBuyIn\":0.0,\"currency\":\"USD\",\"totalPlayers\":null,\"finish"
      "Position\":null,\"prizeAmount\":0.0,\"bountiesWon\":0.0,\"bountyCount\":0,\"reEntries\":0,\"profit\""
      ":0.0,\"startTime\":null,\"endTime\":null,\"lastPlayedAt\":null,\"stackChips\":12345.5,\"stackBb\":61"
      ".7275,\"handsCount\":0,\"sourcePath\":null,\"accountingDate\":null,\"adjusted\":false,\"baseBuyIn\":"
      "198.43,\"basePrizeAmount\":0.0,\"baseBountiesWon\":0.0,\"baseProfit\":-198.43,\"chipHistory\":[]}],"
      "\"recentFinishes\":[{\"tournamentId\":\"3918200981\",\"entryNumber\":2,\"name\":\"Caf\xc3""\xa9"" "
      "\xe2""\x99""\xa0"" \\\"Hot\\\" \\\\ $22\\t\\u0001\\n\xef""\xbf""\xbd"" end\",\"gameType\":\"Hold'em "
      "No Limit\",\"tournamentType\":\"Bounty Builder\",\"status\":\"Finished\",\"buyIn\":0.300000000000000"
      "04,\"fee\":1e-7,\"bountyBuyIn\":123456.789,\"currency\":\"GBP\",\"totalPlayers\":9007199254740993,\""
      "finishPosition\":-1,\"prizeAmount\":4503599627370497.0,\"bountiesWon\":999999999999999.9,\"bountyCou"
      "nt\":-9223372036854775808,\"reEntries\":9223372036854775807,\"profit\":-0.0,\"startTime\":\"2025-05-"
      "01T20:00:00+00:00\",\"endTime\":\"2025-05-01T23:30:00-04:00\",\"lastPlayedAt\":\"\",\"stackChips\":1"
      "000000000000000.0,\"stackBb\":0.000012345,\"handsCount\":92,\"sourcePath\":\"/hh/\xef""\xbf""\xbd"""
      "\xef""\xbf""\xbd"".txt\",\"accountingDate\":\"2025-05-01\",\"adjusted\":true,\"baseBuyIn\":null,\"ba"
      "sePrizeAmount\":null,\"baseBountiesWon\":null,\"baseProfit\":5e-324,\"chipHistory\":[{\"t\":\"2025-0"
      "5-01T20:00:00Z\",\"chips\":1500.0,\"bb\":15.0,\"handId\":\"254001\"},{\"t\":\"t\\\"2\",\"chips\":1.7"
      "976931348623157e+308,\"bb\":-2.5e-7,\"handId\":\"\"}]},{\"tournamentId\":\"\",\"entryNumber\":1,\"na"
      "me\":\"\",\"gameType\":null,\"tournamentType\":null,\"status\":\"\",\"buyIn\":0.0,\"fee\":0.0,\"boun"
      "tyBuyIn\":0.0,\"currency\":\"\",\"totalPlayers\":null,\"finishPosition\":null,\"prizeAmount\":0.0,\""
      "bountiesWon\":0.0,\"bountyCount\":0,\"reEntries\":0,\"profit\":0.0,\"startTime\":null,\"endTime\":nu"
      "ll,\"lastPlayedAt\":null,\"stackChips\":0.0,\"stackBb\":0.0,\"handsCount\":0,\"sourcePath\":null,\"a"
      "ccountingDate\":null,\"adjusted\":false,\"baseBuyIn\":0.0,\"basePrizeAmount\":0.0,\"baseBountiesWon"
      "\":0.0,\"baseProfit\":0.0,\"chipHistory\":[]}],\"tournaments\":[{\"tournamentId\":\"77\",\"entryNumb"
      "er\":1,\"name\":\"Sunday Million\",\"gameType\":null,\"tournamentType\":null,\"status\":\"Live\",\"b"
      "uyIn\":215.0,\"fee\":0.0,\"bountyBuyIn\":0.0,\"currency\":\"USD\",\"totalPlayers\":null,\"finishPosi"
      "tion\":null,\"prizeAmount\":0.0,\"bountiesWon\":0.0,\"bountyCount\":0,\"reEntries\":0,\"profit\":0.0"
      ",\"startTime\":null,\"endTime\":null,\"lastPlayedAt\":null,\"stackChips\":12345.5,\"stackBb\":61.727"
      "5,\"handsCount\":0,\"sourcePath\":null,\"accountingDate\":null,\"adjusted\":false,\"baseBuyIn\":198."
      "43,\"basePrizeAmount\":0.0,\"baseBountiesWon\":0.0,\"baseProfit\":-198.43,\"chipHistory\":[]},{\"tou"
      "rnamentId\":\"3918200981\",\"entryNumber\":2,\"name\":\"Caf\xc3""\xa9"" \xe2""\x99""\xa0"" \\\"Hot\\"
      "\" \\\\ $22\\t\\u0001\\n\xef""\xbf""\xbd"" end\",\"gameType\":\"Hold'em No Limit\",\"tournamentType"
      "\":\"Bounty Builder\",\"status\":\"Finished\",\"buyIn\":0.30000000000000004,\"fee\":1e-7,\"bountyBuy"
      "In\":123456.789,\"currency\":\"GBP\",\"totalPlayers\":9007199254740993,\"finishPosition\":-1,\"prize"
      "Amount\":4503599627370497.0,\"bountiesWon\":999999999999999.9,\"bountyCount\":-9223372036854775808,"
      "\"reEntries\":9223372036854775807,\"profit\":-0.0,\"startTime\":\"2025-05-01T20:00:00+00:00\",\"endT"
      "ime\":\"2025-05-01T23:30:00-04:00\",\"lastPlayedAt\":\"\",\"stackChips\":1000000000000000.0,\"stackB"
      "b\":0.000012345,\"handsCount\":92,\"sourcePath\":\"/hh/\xef""\xbf""\xbd""\xef""\xbf""\xbd"".txt\",\""
      "accountingDate\":\"2025-05-01\",\"adjusted\":true,\"baseBuyIn\":null,\"basePrizeAmount\":null,\"base"
      "BountiesWon\":null,\"baseProfit\":5e-324,\"chipHistory\":[{\"t\":\"2025-05-01T20:00:00Z\",\"chips\":"
      "1500.0,\"bb\":15.0,\"handId\":\"254001\"},{\"t\":\"t\\\"2\",\"chips\":1.7976931348623157e+308,\"bb\""
      ":-2.5e-7,\"handId\":\"\"}]},{\"tournamentId\":\"\",\"entryNumber\":1,\"name\":\"\",\"gameType\":null"
      ",\"tournamentType\":null,\"status\":\"\",\"buyIn\":0.0,\"fee\":0.0,\"bountyBuyIn\":0.0,\"currency\":"
      "\"\",\"totalPlayers\":null,\"finishPosition\":null,\"prizeAmount\":0.0,\"bountiesWon\":0.0,\"bountyC"
      "ount\":0,\"reEntries\":0,\"profit\":0.0,\"startTime\":null,\"endTime\":null,\"lastPlayedAt\":null,\""
      "stackChips\":0.0,\"stackBb\":0.0,\"handsCount\":0,\"sourcePath\":null,\"accountingDate\":null,\"adju"
      "sted\":false,\"baseBuyIn\":0.0,\"basePrizeAmount\":0.0,\"baseBountiesWon\":0.0,\"baseProfit\":0.0,\""
      "chipHistory\":[]}],\"sessions\":[{\"date\":\"2025-05-10\",\"tournaments\":2,\"buyIns\":164.0,\"cashe"
      "s\":0.0,\"bounties\":18.75,\"profit\":-145.25},{\"date\":\"2025-05-01\",\"tournaments\":1,\"buyIns\""
      ":0.00001,\"cashes\":1e-6,\"bounties\":0.0,\"profit\":-0.00001}],\"importEvents\":[{\"id\":2,\"at\":"
      "\"2025-05-05T11:00:00+00:00\",\"kind\":\"hand_history\",\"path\":\"/hh/\\\"a\\\".txt\",\"status\":\""
      "error\",\"message\":\"line 3:\\tbad\"},{\"id\":1,\"at\":\"2025-05-05T10:00:00+00:00\",\"kind\":\"wat"
      "cher\",\"path\":\"\",\"status\":\"ok\",\"message\":\"\"}]}");
}

// The one-row writer and the whole answer write a row alike, and an empty
// snapshot still has every key.
TEST(DashboardTextTest, RowsAndAnEmptySnapshot) {
  const DashboardSnapshot s = pinned_snapshot();
  const std::string text = serialize_dashboard(s);
  for (const TournamentRow& row : s.tournaments) {
    EXPECT_NE(text.find(json::to_text(row)), std::string::npos) << row.tournament_id;
  }
  // The config of an empty snapshot is not blank: it carries the default levels, time zone and
  // currency. Empty lists are written as [] instead of being left out.
  EXPECT_EQ(serialize_dashboard(DashboardSnapshot{}),
            "{\"config\":{\"heroName\":\"\",\"handHistoryDir\":null,\"tournamentSummaryDir\":null,"
            "\"watcherEnabled\":true,\"timezone\":\"America/New_York\",\"dayBoundaryHour\":3,\"baseCurrency\":\"USD\","
            "\"buyInLevels\":[11.0,55.0,162.0,215.0,530.0,1050.0]},\"dbPath\":\"\",\"updatedAt\":\"\","
            "\"lifetime\":{\"hands\":0,\"allInHands\":0,\"evChips\":0.0},\"liveTournaments\":[],\"recentFinishes\":[],"
            "\"tournaments\":[],\"sessions\":[],\"importEvents\":[]}");
}

// The answer without its list is the whole text with null in the list's
// place, and the list's parts, joined, are the list's own text: arrays of
// whole entries, the first a sixteenth of the others, each sent as it fills.
TEST(DashboardTextTest, TheListApartInParts) {
  const DashboardSnapshot s = pinned_snapshot();
  const std::string whole = serialize_dashboard(s);
  std::string list = "[";
  for (std::size_t i = 0; i < s.tournaments.size(); ++i) list += (i == 0 ? "" : ",") + json::to_text(s.tournaments[i]);
  list += "]";
  std::string expected = whole;
  // The first match is the right one: the live list holds only c and the finishes only a and b, so
  // neither contains the bracketed text of c, a, b.
  expected.replace(whole.find(list), list.size(), "null");
  EXPECT_EQ(serialize_dashboard_without_list(s), expected);

  std::vector<TournamentRow> many;
  // The three rows repeat in turn, a hundred times each, so entries of unequal size meet within a
  // part.
  for (int i = 0; i < 300; ++i) many.push_back(s.tournaments[static_cast<std::size_t>(i) % s.tournaments.size()]);
  const std::size_t row_bytes = json::to_text(many[0]).size();
  // A limit of one byte closes a part after each entry. Sixteen times the first row's bytes makes
  // the first part's share about one row. The last limit, 1 MiB, lets many entries gather in one
  // part.
  for (const std::size_t part_bytes : {std::size_t{1}, 16 * row_bytes, std::size_t{1} << 20}) {
    std::vector<std::string> parts;
    EntryParts writer(part_bytes, [&](std::string& part) {
      parts.push_back(std::move(part));
      return true;
    });
    for (std::size_t i = 0; i < many.size(); ++i) {
      writer.add(many[i]);
      // Finishing after 150 entries sends what has gathered so far; later entries start a new
      // part, and the joined parts must still give the whole list.
      if (i == 149) {
        ASSERT_TRUE(writer.finish());  // a part ended early; more follow
      }
    }
    // Sends the last part, which may be below the limit; without this call the end of the list
    // could be missing.
    ASSERT_TRUE(writer.finish());
    EXPECT_EQ(writer.entries(), many.size());
    std::string joined;
    for (const std::string& part : parts) {
      // Has to hold before the lines below: with fewer than two characters, size() - 2 would wrap
      // to a huge count.
      ASSERT_GE(part.size(), 2u);
      EXPECT_EQ(part.front(), '[');
      EXPECT_EQ(part.back(), ']');
      joined += (joined.empty() ? "" : ",") + part.substr(1, part.size() - 2);
    }
    std::string all;
    for (const TournamentRow& row : many) all += (all.empty() ? "" : ",") + json::to_text(row);
    EXPECT_EQ(joined, all) << part_bytes;
    // 300 entries give exactly 300 parts, which also shows that neither call of finish adds an
    // empty part.
    if (part_bytes == 1) {
      EXPECT_EQ(parts.size(), many.size());
    }
    // The second part may grow to about sixteen times the first. Asking only for a factor of four
    // leaves room for parts that end on whole entries of unequal size.
    if (part_bytes == 16 * row_bytes) {
      EXPECT_LT(parts[0].size() * 4, parts[1].size());
    }
  }

  // A taker that refuses a part gets nothing more.
  int sent = 0;
  // sent becomes 1 on the first part, which is taken, and 2 on the second, which is refused. With
  // 300 entries and a limit of one byte there would be 300 calls, so a final count of 2 shows that
  // they stopped.
  EntryParts refused(1, [&](std::string&) { return ++sent < 2; });
  for (const TournamentRow& row : many) refused.add(row);
  EXPECT_FALSE(refused.finish());
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(sent, 2);
}

// A long history's snapshot is freed on a thread of its own while the
// caller goes on: the answer made from it stands alone, and the caller's
// snapshot is left empty, to be filled again at once.
TEST(DashboardTextTest, ALongSnapshotIsFreedWhileTheCallerGoesOn) {
  const DashboardSnapshot pinned = pinned_snapshot();
  auto long_history = [&] {
    DashboardSnapshot s = pinned;
    // Goes on from the three rows already copied, so row i repeats pinned row i % 3.
    for (std::size_t i = s.tournaments.size(); i < 5000; ++i) {
      s.tournaments.push_back(pinned.tournaments[i % pinned.tournaments.size()]);
    }
    return s;
  };
  DashboardSnapshot s = long_history();
  const std::string expected = serialize_dashboard(s);
  // Several rounds let a new snapshot be built while the one before may still be being freed.
  for (int round = 0; round < 3; ++round) {
    const std::string text = serialize_dashboard(s);
    // The text has to be made before this line, which gives the snapshot's contents away.
    free_in_background(std::move(s));
    EXPECT_TRUE(s.tournaments.empty());
    s = long_history();
    // Compared after the refill, so a text that still depended on the old rows would have a chance
    // to show it.
    EXPECT_EQ(text, expected);
  }
}

}  // namespace
}  // namespace chiplore::models
