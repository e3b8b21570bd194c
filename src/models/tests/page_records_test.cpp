/*
 * Fixes the exact JSON text of hands, chip and EV points, tournament rows, session days and
 * lifetime totals. Each test fills a record, turns it into text with json::to_text and compares
 * the whole string, so key order, number format and null handling are checked at once. A change to
 * a record's fields or to its writer needs the same change in the string here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "chiplore/json_writer.hpp"
#include "models/dashboard.hpp"
#include "models/hand_rows.hpp"
#include "models/tournament_row.hpp"

namespace chiplore::models {
namespace {

TEST(PageRecordsJsonTest, HandRecordsWriteEveryKeyInOrder) {
  HandRow hand;
  hand.hand_id = "254001";
  hand.tournament_id = "3900";
  hand.played_at = "2025-05-01T10:00:00Z";
  hand.hero_name = "He said \"hi\"";
  hand.initial_stack = 1500;
  hand.ending_stack = 1725.5;
  hand.net_chips = 225.5;
  // JSON has no infinity, so this comes out as null although the field holds a value; tableId and
  // netEvChips are null because they were left unset.
  hand.stack_bb = std::numeric_limits<double>::infinity();
  hand.was_all_in = true;
  EXPECT_EQ(json::to_text(hand),
            "{\"handId\":\"254001\",\"tournamentId\":\"3900\",\"tableId\":null,\"playedAt\":\"2025-05-01T10:00:00Z\","
            "\"heroName\":\"He said \\\"hi\\\"\",\"initialStack\":1500.0,\"endingStack\":1725.5,\"netChips\":225.5,"
            "\"netEvChips\":null,\"stackBb\":null,\"bountyWon\":0.0,\"wasAllIn\":true,\"winners\":\"\","
            "\"sourcePath\":null}");

  EXPECT_EQ(json::to_text(ChipPoint{"2025-05-01T10:00:00Z", 1725.5, 17.255, "254001"}),
            "{\"t\":\"2025-05-01T10:00:00Z\",\"chips\":1725.5,\"bb\":17.255,\"handId\":\"254001\"}");

  // Whole numbers in floating-point fields keep a fraction: -400 is written as -400.0.
  EvPoint ev{"2025-05-01T10:00:00Z", "254001", "3900", -4.0, 1.25, -400, std::nullopt, false};
  EXPECT_EQ(json::to_text(ev),
            "{\"playedAt\":\"2025-05-01T10:00:00Z\",\"handId\":\"254001\",\"tournamentId\":\"3900\","
            "\"actualBb\":-4.0,\"evBb\":1.25,\"actualChips\":-400.0,\"evChips\":null,\"wasAllIn\":false}");
}

TEST(PageRecordsJsonTest, TournamentRowWritesItsThirtyOneKeys) {
  TournamentRow row;
  row.tournament_id = "3918200981";
  row.entry_number = 2;
  row.name = "Hot $22\n\xff";  // a line feed is escaped, a stray byte becomes U+FFFD
  row.game_type = "Hold'em";
  row.status = "Finished";
  row.buy_in = 22;
  row.fee = 2;
  row.currency = "USD";
  row.finish_position = 4;
  row.prize_amount = 156.5;
  row.bounties_won = 12.5;
  row.bounty_count = 3;
  // Equals 156.5 + 12.5 - 22, yet the row's writer only copies the stored field: base_profit below
  // is written as given, although it does not follow from base_buy_in.
  row.profit = 147;
  row.end_time = "2025-05-01T23:00:00+00:00";
  // Not-a-number is written as null although stack_bb is no optional; the default row shows its
  // zero as 0.0.
  row.stack_bb = std::nan("");
  row.hands_count = 92;
  row.accounting_date = "2025-05-01";
  row.adjusted = true;
  row.base_buy_in = 20.24;
  row.base_profit = -1e-7;
  // One point takes the writer through its inner loop; the second row covers the empty list.
  row.chip_history = {{"t1", 10, 1, "h1"}};
  // The default row tells empty from absent: plain strings give "" and optionals give null. Its
  // entryNumber is 1, not 0.
  EXPECT_EQ(json::to_text(std::vector<TournamentRow>{row, TournamentRow{}}),
            "[{\"tournamentId\":\"3918200981\",\"entryNumber\":2,\"name\":\"Hot $22\\n\xef\xbf\xbd\","
            "\"gameType\":\"Hold'em\",\"tournamentType\":null,\"status\":\"Finished\",\"buyIn\":22.0,\"fee\":2.0,"
            "\"bountyBuyIn\":0.0,\"currency\":\"USD\",\"totalPlayers\":null,\"finishPosition\":4,"
            "\"prizeAmount\":156.5,\"bountiesWon\":12.5,\"bountyCount\":3,\"reEntries\":0,\"profit\":147.0,"
            "\"startTime\":null,\"endTime\":\"2025-05-01T23:00:00+00:00\",\"lastPlayedAt\":null,\"stackChips\":0.0,"
            "\"stackBb\":null,\"handsCount\":92,\"sourcePath\":null,\"accountingDate\":\"2025-05-01\","
            "\"adjusted\":true,\"baseBuyIn\":20.24,\"basePrizeAmount\":0.0,\"baseBountiesWon\":0.0,"
            "\"baseProfit\":-1e-7,\"chipHistory\":[{\"t\":\"t1\",\"chips\":10.0,\"bb\":1.0,\"handId\":\"h1\"}]},"
            "{\"tournamentId\":\"\",\"entryNumber\":1,\"name\":\"\",\"gameType\":null,\"tournamentType\":null,"
            "\"status\":\"\",\"buyIn\":0.0,\"fee\":0.0,\"bountyBuyIn\":0.0,\"currency\":\"\",\"totalPlayers\":null,"
            "\"finishPosition\":null,\"prizeAmount\":0.0,\"bountiesWon\":0.0,\"bountyCount\":0,\"reEntries\":0,"
            "\"profit\":0.0,\"startTime\":null,\"endTime\":null,\"lastPlayedAt\":null,\"stackChips\":0.0,"
            "\"stackBb\":0.0,\"handsCount\":0,\"sourcePath\":null,\"accountingDate\":null,\"adjusted\":false,"
            "\"baseBuyIn\":0.0,\"basePrizeAmount\":0.0,\"baseBountiesWon\":0.0,\"baseProfit\":0.0,"
            "\"chipHistory\":[]}]");
}

TEST(PageRecordsJsonTest, SessionDayAndLifetimeTotals) {
  // Counts are written without a fraction and amounts with one: 2 tournaments stay 2, while 164
  // becomes 164.0.
  EXPECT_EQ(json::to_text(SessionDay{"2025-05-10", 2, 164, 0, 18.75, -145.25}),
            "{\"date\":\"2025-05-10\",\"tournaments\":2,\"buyIns\":164.0,\"cashes\":0.0,\"bounties\":18.75,"
            "\"profit\":-145.25}");
  EXPECT_EQ(json::to_text(LifetimeStats{1200, 19, -0.5}), "{\"hands\":1200,\"allInHands\":19,\"evChips\":-0.5}");
}

}  // namespace
}  // namespace chiplore::models
