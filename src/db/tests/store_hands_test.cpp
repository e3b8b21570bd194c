/*
 * Stores lists of hands and checks the rows, the placeholder tournament entry and the refreshed
 * figures that result. A call works through its list in order: a hand already stored with the same
 * source hash is skipped, another one replaces the stored hand along with its detail rows, and
 * afterwards the tournaments of the written hands are refreshed. The returned number counts
 * writes, so it can exceed the number of different hands. If any statement fails, nothing of the
 * list remains. Many tests store a sample hand, alter a stored row or a second hand, store again
 * and query what is left.
 */
#include "db/store_hands.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/store_fixture.hpp"

namespace chiplore::db {
namespace {

using models::StoredHand;
using testing::make_hand;
using testing::StoreDb;

TEST(StoreHands, EmptyListWritesNothing) {
  StoreDb s;
  auto written = store_hands(s.db(), {});
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(*written, 0u);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM tournaments"), 0);
}

TEST(StoreHands, WritesTheHandItsDetailRowsAndAPlaceholderEntry) {
  StoreDb s;
  // The sample hand has ten players, ten results and actions numbered 0 to 13. The loop below adds
  // 14 to 110, another 97, which makes 111.
  StoredHand hand = make_hand("250000000001", "3800000001");
  hand.bounty_awards = {{"Hero", "Villain9", 5.0}, {"Hero", "Villain9", 5.0}};  // identical rows are kept
  hand.bounty_won = 10;
  // More actions than one insert statement takes, so the rows are split.
  for (std::int64_t seq = 14; seq < 111; ++seq) hand.actions.push_back({seq, "River", "Hero", "Check", std::nullopt});

  auto written = store_hands(s.db(), {hand});
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(*written, 1u);

  // In SQL, joining text with NULL gives NULL, so this one comparison also shows that none of the
  // five columns is missing.
  EXPECT_EQ(s.value<std::string>("SELECT hero_name || '|' || table_id || '|' || played_at || '|' || winners || '|' || "
                                 "source_hash FROM hands WHERE hand_id = '250000000001'"),
            "Hero|3800000001 4|2025-03-02T18:04:09+00:00|Hero|a1b2c3d4e5f60718");
  EXPECT_EQ(s.value<double>("SELECT net_bb FROM hands"), 3.0);
  // An unknown value has to stay NULL and not turn into 0.
  EXPECT_FALSE(s.value<double>("SELECT net_ev_chips FROM hands"));
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM hand_players"), 10);
  EXPECT_EQ(s.count("SELECT is_hero FROM hand_players WHERE screen_name = 'Hero'"), 1);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM hand_results"), 10);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM bounty_awards"), 2);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM hand_actions"), 111);
  // Rows keep list order, and each carries its own values.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM hand_actions a JOIN hand_actions b "
                    "ON a.rowid + 1 = b.rowid AND a.sequence + 1 = b.sequence"),
            110);
  EXPECT_EQ(s.value<std::string>("SELECT player || ' ' || action_type || ' ' || amount FROM hand_actions "
                                 "WHERE sequence = 12"),
            "Hero Raise 80.0");
  EXPECT_EQ(s.count("SELECT hands_count FROM lifetime_stats"), 1);

  // The hand's own playing time becomes the start of the new entry, and its file the source path.
  EXPECT_EQ(s.value<std::string>("SELECT name || '|' || game_type || '|' || currency || '|' || status || '|' || "
                                 "start_time || '|' || source_path FROM tournaments WHERE entry_number = 1"),
            "Tournament #3800000001|Hold'em No Limit|USD|Live|2025-03-02T18:04:09+00:00|"
            "/home/p/HandHistory/HH20250302 T3800000001.txt");
  EXPECT_EQ(s.value<double>("SELECT buyin_total FROM tournaments"), 10.0);
  EXPECT_EQ(s.value<double>("SELECT buyin_bounty FROM tournaments"), 5.0);
  // The refresh has run: figures, a filled end time and an accounting day.
  EXPECT_EQ(s.count("SELECT hands_count FROM tournaments"), 1);
  // Two award rows give a count of 1: both name the same eliminated player in the same hand, so
  // this figure is not the number of rows.
  EXPECT_EQ(s.count("SELECT bounty_count FROM tournaments"), 1);
  // The stack is the hand's ending stack, 1620.
  EXPECT_EQ(s.value<double>("SELECT stack_chips FROM tournaments"), 1620.0);
  EXPECT_EQ(s.value<std::string>("SELECT end_time FROM tournaments"), "2025-03-02T18:04:09+00:00");
  EXPECT_EQ(s.value<std::string>("SELECT accounting_date FROM tournaments"), "2025-03-02");
  // The time comes from the clock, so only its UTC offset can be compared.
  EXPECT_TRUE(s.value<std::string>("SELECT updated_at FROM tournaments")->ends_with("+00:00"));
}

// What a second store of the same hand does, by what is stored already.
TEST(StoreHands, SkipsOnlyHandsStoredWithTheSameSourceHash) {
  struct Case {
    const char* name;
    std::optional<std::string> stored_hash;  // nullopt: the stored row has NULL
    std::string new_hash;
    std::size_t expected;
  };
  // The longer hash extends the stored one by a single character, so only a comparison of the
  // whole text tells them apart. A stored NULL matches no hash, and such a hand is written again.
  const Case cases[] = {
      {"same hash", "a1b2c3d4e5f60718", "a1b2c3d4e5f60718", 0},
      {"other hash", "a1b2c3d4e5f60718", "0000000000000001", 1},
      {"longer hash", "a1b2c3d4e5f60718", "a1b2c3d4e5f607180", 1},
      {"stored NULL", std::nullopt, "a1b2c3d4e5f60718", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreDb s;
    ASSERT_TRUE(store_hands(s.db(), {make_hand("250000000001", "3800000001")}));
    s.exec("UPDATE hands SET source_hash = ?1", c.stored_hash);
    // A marker for the refresh: 99 survives when the hand is skipped and turns into 1 when the
    // figures are counted anew.
    s.exec("UPDATE tournaments SET hands_count = 99");

    StoredHand again = make_hand("250000000001", "3800000001");
    again.source_hash = c.new_hash;
    again.ending_stack = 700;
    // Reduced from ten players to six, so that rows left over from the first store would show in
    // the count.
    again.players.resize(6);
    auto written = store_hands(s.db(), {again});
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(*written, c.expected);
    if (c.expected == 0) {
      EXPECT_EQ(s.count("SELECT COUNT(*) FROM hand_players"), 10);
      EXPECT_EQ(s.count("SELECT hands_count FROM tournaments"), 99);  // not refreshed
    } else {
      EXPECT_EQ(s.value<double>("SELECT ending_stack FROM hands"), 700.0);
      EXPECT_EQ(s.value<std::string>("SELECT source_hash FROM hands"), c.new_hash);
      EXPECT_EQ(s.count("SELECT COUNT(*) FROM hand_players"), 6);
      // 14 and not 28: the old actions are removed before the new ones go in.
      EXPECT_EQ(s.count("SELECT COUNT(*) FROM hand_actions"), 14);
      EXPECT_EQ(s.count("SELECT hands_count FROM tournaments"), 1);
    }
    // Holds for skipped and replaced hands alike, because a replacement must not count as a second
    // hand.
    EXPECT_EQ(s.count("SELECT hands_count FROM lifetime_stats"), 1);
  }
}

TEST(StoreHands, TheSameHandTwiceInOneListIsWrittenOnce) {
  StoreDb s;
  const StoredHand hand = make_hand("250000000001", "3800000001");
  // The third element meets the row written by the first one earlier in the same call, finds the
  // same hash and is skipped. The result is therefore 2 for a list of three.
  auto written = store_hands(s.db(), {hand, make_hand("250000000002", "3800000001"), hand});
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(*written, 2u);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM hands"), 2);
  EXPECT_EQ(s.count("SELECT hands_count FROM tournaments"), 2);
}

TEST(StoreHands, AHandStoredUnderAnotherTournamentMovesThere) {
  StoreDb s;
  ASSERT_TRUE(store_hands(s.db(), {make_hand("250000000001", "3800000001")}));
  StoredHand moved = make_hand("250000000001", "3800000002");
  // Without a different hash the hand would be skipped and would stay under its first tournament.
  moved.source_hash = "ffffffffffffffff";
  ASSERT_TRUE(store_hands(s.db(), {moved}));
  EXPECT_EQ(s.value<std::string>("SELECT tournament_id FROM hands"), "3800000002");
  // The new tournament counts the hand at once. The old one keeps its 1 although no hand is left
  // under it, because this call does not touch its figures.
  EXPECT_EQ(s.count("SELECT hands_count FROM tournaments WHERE tournament_id = '3800000002'"), 1);
  // Only the tournaments of this call are refreshed.
  EXPECT_EQ(s.count("SELECT hands_count FROM tournaments WHERE tournament_id = '3800000001'"), 1);
}

// How the placeholder entry 1 takes a new hand's header values, by what the
// stored entry holds.
TEST(StoreHands, PlaceholderEntryKeepsKnownValues) {
  struct Case {
    const char* name;
    const char* stored_update;  // applied to the entry after a first hand
    const char* column;
    std::string expected;       // the column as text after a second hand
  };
  // The second hand says: name "Tournament #3800000001", game "Hold'em No
  // Limit", buy-in 4.4 + 5.0 + 0.6 = 10.0, currency GBP, played 2025-03-03.
  const Case cases[] = {
      {"placeholder name is replaced", "name = 'Tournament #old'", "name", "Tournament #3800000001"},
      {"placeholder name in other case", "name = 'TOURNAMENT #old'", "name", "Tournament #3800000001"},
      {"real name is kept", "name = 'Sunday Million'", "name", "Sunday Million"},
      {"game type is kept", "game_type = 'Omaha'", "game_type", "Omaha"},
      {"missing game type is filled", "game_type = NULL", "game_type", "Hold'em No Limit"},
      {"zero total is filled", "buyin_total = 0", "buyin_total", "10.0"},
      {"non-zero part is kept", "buyin_fee = 2", "buyin_fee", "2.0"},
      {"zero part is filled", "buyin_prizepool = 0", "buyin_prizepool", "4.4"},
      {"stored EUR is kept", "currency = 'EUR'", "currency", "EUR"},
      {"stored USD takes GBP", "currency = 'USD'", "currency", "GBP"},
      {"start time is kept", "start_time = '2025-03-01T10:00:00+00:00'", "start_time", "2025-03-01T10:00:00+00:00"},
      {"missing start time is filled", "start_time = NULL", "start_time", "2025-03-03T12:00:00+00:00"},
      {"Finished is kept", "status = 'Finished'", "status", "Finished"},
      {"typed status becomes Live", "status = 'Paused'", "status", "Live"},
      {"source path is kept", "source_path = '/first.txt'", "source_path", "/first.txt"},
      {"summary text is kept", "summary_json = '{}'", "summary_json", "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreDb s;
    ASSERT_TRUE(store_hands(s.db(), {make_hand("250000000001", "3800000001")}));
    // Column names cannot be bound as parameters, so the assignment is joined into the statement
    // as text.
    s.exec(std::string("UPDATE tournaments SET ") + c.stored_update);
    // Played a day later than the first hand, so that a kept start time and a replaced one look
    // different.
    StoredHand next = make_hand("250000000002", "3800000001", "2025-03-03T12:00:00+00:00");
    next.currency = "GBP";
    next.source_path = "/second.txt";
    ASSERT_TRUE(store_hands(s.db(), {next}));
    // The cast lets one text comparison serve every column; a real number such as 10 arrives as
    // "10.0".
    EXPECT_EQ(s.value<std::string>(std::string("SELECT CAST(") + c.column + " AS TEXT) FROM tournaments"),
              c.expected);
  }
  // A stored non-USD currency is not replaced, and USD meets USD as USD.
  StoreDb s;
  // Here both hands come in one list. The USD of the second one must not replace the EUR left by
  // the first.
  StoredHand eur = make_hand("250000000001", "3800000001");
  eur.currency = "EUR";
  StoredHand usd = make_hand("250000000002", "3800000001");
  ASSERT_TRUE(store_hands(s.db(), {eur, usd}));
  EXPECT_EQ(s.value<std::string>("SELECT currency FROM tournaments"), "EUR");
}

// Later hands of the same list still apply the placeholder rules, each by
// what the hands before it left.
TEST(StoreHands, LaterHandsOfOneListStillFillThePlaceholder) {
  // A plain function pointer is enough, as the lambdas below capture nothing. Each one blanks or
  // alters a single field of the first hand before it is stored.
  struct Case {
    const char* name;
    void (*first)(StoredHand&);
    const char* column;
    std::string expected;
  };
  const Case cases[] = {
      {"missing game type", [](StoredHand& h) { h.game_type.reset(); }, "game_type", "Hold'em No Limit"},
      {"zero total", [](StoredHand& h) { h.buyin_total = 0; }, "buyin_total", "10.0"},
      {"zero bounty part", [](StoredHand& h) { h.buyin_bounty = 0; }, "buyin_bounty", "5.0"},
      {"unknown currency", [](StoredHand& h) { h.currency = "USD"; }, "currency", "GBP"},
      {"missing start", [](StoredHand& h) { h.played_at.reset(); }, "start_time", "2025-03-03T12:00:00+00:00"},
      {"same header values", [](StoredHand& h) { h.currency = "GBP"; }, "start_time", "2025-03-02T18:04:09+00:00"},
      {"other placeholder name", [](StoredHand& h) { h.tournament_name = "Tournament #old"; }, "name",
       "Tournament #3800000001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreDb s;
    StoredHand first = make_hand("250000000001", "3800000001");
    c.first(first);
    StoredHand second = make_hand("250000000002", "3800000001", "2025-03-03T12:00:00+00:00");
    second.currency = "GBP";
    // The third hand shows that a filled value stays. With the first start time missing, the
    // second hand supplies 3 March, and the third, played on 4 March, must not replace it.
    StoredHand third = make_hand("250000000003", "3800000001", "2025-03-04T12:00:00+00:00");
    third.currency = "GBP";
    auto written = store_hands(s.db(), {first, second, third});
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(*written, 3u);
    EXPECT_EQ(s.value<std::string>(std::string("SELECT CAST(") + c.column + " AS TEXT) FROM tournaments"),
              c.expected);
  }
}

// Each copy is compared with the hash left by the one before it. The stored hash, then ...02, then
// ...03 all differ, so both copies are written, and with the other hand the result is 3.
TEST(StoreHands, AHandChangedTwiceInOneListKeepsItsLastCopy) {
  StoreDb s;
  ASSERT_TRUE(store_hands(s.db(), {make_hand("250000000001", "3800000001")}));
  StoredHand second = make_hand("250000000001", "3800000001");
  second.source_hash = "0000000000000002";
  StoredHand third = second;
  third.source_hash = "0000000000000003";
  third.ending_stack = 900;
  // The last copy is shorter than the one before it, so surviving rows of the second copy would
  // show as more than 7 players or 5 actions.
  third.players.resize(7);
  third.actions.resize(5);
  auto written = store_hands(s.db(), {second, make_hand("250000000002", "3800000001"), third});
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(*written, 3u);
  EXPECT_EQ(s.value<std::string>("SELECT source_hash || ' ' || ending_stack FROM hands WHERE hand_id = '250000000001'"),
            "0000000000000003 900.0");
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM hand_players WHERE hand_id = '250000000001'"), 7);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM hand_actions WHERE hand_id = '250000000001'"), 5);
  // Results were not cut, so the ten of the last copy are expected; twenty would mean that those
  // of an earlier copy had stayed.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM hand_results WHERE hand_id = '250000000001'"), 10);
  // Two different hands are stored, however often one of them was written.
  EXPECT_EQ(s.count("SELECT hands_count FROM lifetime_stats"), 2);
  EXPECT_EQ(s.count("SELECT hands_count FROM tournaments"), 2);
}

// A large file: rows of many hands share statements, and each row still
// lands under its own hand with its own values.
TEST(StoreHands, ManyHandsOfOneFileKeepEachRowWithItsHand) {
  StoreDb s;
  std::vector<StoredHand> hands;
  // Every value derives from i, and i can be recovered from the hand id, so the queries below can
  // check each row without a list of expected values.
  for (int i = 0; i < 300; ++i) {
    StoredHand h = make_hand(std::to_string(250000000000 + i), "3800000001");
    // The number of actions runs from 1 to 7, for example 1 + 8 % 7 = 2 for i = 8. Uneven lengths
    // make shared statements end at different places within a hand.
    h.actions.resize(static_cast<std::size_t>(1 + i % 7));
    for (auto& a : h.actions) a.amount = i;
    h.ending_stack = i;
    hands.push_back(std::move(h));
  }
  auto written = store_hands(s.db(), hands);
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(*written, 300u);
  // Counts mismatches, so 0 means that every stack lies with its own hand. The action checks below
  // work the same way, first for the number of rows and then for the amounts.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM hands WHERE ending_stack <> CAST(hand_id AS INTEGER) - 250000000000"), 0);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM (SELECT hand_id, COUNT(*) AS n FROM hand_actions GROUP BY hand_id) "
                    "WHERE n <> 1 + (CAST(hand_id AS INTEGER) - 250000000000) % 7"),
            0);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM hand_actions WHERE amount <> CAST(hand_id AS INTEGER) - 250000000000"), 0);
  // 300 hands with ten players each.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM hand_players"), 3000);
  EXPECT_EQ(s.count("SELECT hands_count FROM lifetime_stats"), 300);
}

TEST(StoreHands, OnlyEntryOneReceivesPlaceholderValues) {
  StoreDb s;
  // Only entry 2 exists at first, with a summary and a finishing place. Storing a hand must add
  // entry 1 as the placeholder and leave this row's name and status alone.
  s.exec("INSERT INTO tournaments (tournament_id, entry_number, name, status, finish_position, summary_json, "
         "updated_at) VALUES ('3800000001', 2, 'Bounty Builder', 'Finished', 7, '{\"x\":1}', 'then')");
  ASSERT_TRUE(store_hands(s.db(), {make_hand("250000000001", "3800000001")}));
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM tournaments"), 2);
  EXPECT_EQ(s.value<std::string>("SELECT name || '|' || status FROM tournaments WHERE entry_number = 2"),
            "Bounty Builder|Finished");
  EXPECT_EQ(s.value<std::string>("SELECT name FROM tournaments WHERE entry_number = 1"), "Tournament #3800000001");
  // Entry 2 has the finishing place, so it carries the hand figures.
  EXPECT_EQ(s.count("SELECT hands_count FROM tournaments WHERE entry_number = 2"), 1);
  // The hand is credited to one entry only, so adding up the entries does not count it twice.
  EXPECT_EQ(s.count("SELECT hands_count FROM tournaments WHERE entry_number = 1"), 0);
  // The view hides the placeholder while another entry has a summary.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM v_tournaments"), 1);
}

TEST(StoreHands, AFailingStatementRollsBackTheWholeList) {
  StoreDb s;
  ASSERT_TRUE(store_hands(s.db(), {make_hand("250000000001", "3800000001")}));
  StoredHand changed = make_hand("250000000001", "3800000001");
  changed.source_hash = "0000000000000002";
  changed.ending_stack = 1;
  StoredHand broken = make_hand("250000000003", "3800000002");
  // The faulty hand goes last in the list, after a replacement and a new hand, so there is earlier
  // work of the same call to undo.
  broken.players[3].seat_number = broken.players[2].seat_number;  // two rows with one key

  auto written = store_hands(s.db(), {changed, make_hand("250000000002", "3800000001"), broken});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "UNIQUE constraint failed: hand_players.hand_id, hand_players.seat_number");
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM hands"), 1);
  // The replacement of the first hand is undone as well: its old stack is back, not the 1 of the
  // changed copy.
  EXPECT_EQ(s.value<double>("SELECT ending_stack FROM hands"), 1620.0);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM hand_players"), 10);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM tournaments"), 1);
  // The running totals are part of the same transaction and return to one hand.
  EXPECT_EQ(s.count("SELECT hands_count FROM lifetime_stats"), 1);

  // The connection is usable again afterwards.
  auto again = store_hands(s.db(), {make_hand("250000000002", "3800000001")});
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(*again, 1u);
}

TEST(StoreHands, APoisonedConnectionFailsTheCall) {
  StoreDb s;
  try {
    // The exception destroys guard while the stack unwinds, and that is what marks the connection
    // as poisoned. The catch below only keeps the exception from ending the test.
    auto guard = lock_connection(s.db());
    throw std::runtime_error("broken invariant");
  } catch (const std::runtime_error&) {
  }
  auto written = store_hands(s.db(), {make_hand("250000000001", "3800000001")});
  ASSERT_FALSE(written);
  // store_hands has to lock the same connection. It passes the refusal on as an ordinary error
  // result and writes nothing.
  EXPECT_EQ(written.error().message(), "database connection mutex was poisoned");
}

}  // namespace
}  // namespace chiplore::db
