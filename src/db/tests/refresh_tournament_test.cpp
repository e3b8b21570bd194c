/*
 * Checks refresh_tournament, which recomputes the derived columns of a tournament's entries from
 * its hands. Each test stores entries and hands of T1, calls refresh and reads the tournaments
 * table back. The hand figures go to one representative entry and the others get zeros, while the
 * end time and accounting day are filled in for each entry. The entries start with stale values,
 * so a column the refresh does not write shows up.
 */
#include "db/refresh_tournament.hpp"

#include <gtest/gtest.h>

#include "support/store_fixture.hpp"

namespace chiplore::db {
namespace {

using testing::StoreDb;

// refresh_tournament works on a bare connection, so the lock is taken here and given back on
// return. A failed ASSERT leaves only this helper; the test itself goes on.
void refresh(StoreDb& s, const char* tournament_id) {
  auto guard = lock_connection(s.db());
  ASSERT_TRUE(guard);
  auto done = refresh_tournament(guard->connection(), tournament_id);
  ASSERT_TRUE(done) << done.error().message();
}

// The count of 42, the 'stale' and 'then' texts and the stack of 9 are wrong on purpose: no
// expected result contains them.
void add_entry(StoreDb& s, std::int64_t entry, const char* status, std::optional<std::int64_t> place,
               std::optional<std::string> start = std::nullopt, std::optional<std::string> end = std::nullopt) {
  s.exec("INSERT INTO tournaments (tournament_id, entry_number, name, status, finish_position, start_time, "
         "end_time, hands_count, last_played_at, stack_chips, updated_at) "
         "VALUES ('T1', ?1, 'Test', ?2, ?3, ?4, ?5, 42, 'stale', 9, 'then')",
         entry, status, place, start, end);
}

// The stack in big blinds is a hundredth of the chips, so 2400 gives 24.0.
void add_hand(StoreDb& s, const char* hand_id, std::optional<std::string> played_at, double ending_stack,
              double bounty_won = 0, std::int64_t hero_bounties = 0, const char* imported_at = "2025-01-01T00:00:00+00:00") {
  s.exec("INSERT INTO hands (hand_id, tournament_id, played_at, hero_name, ending_stack, stack_bb, bounty_won, "
         "imported_at) VALUES (?1, 'T1', ?2, 'Hero', ?3, ?3 / 100, ?4, ?5)",
         hand_id, played_at, ending_stack, bounty_won, imported_at);
  s.exec("INSERT INTO hand_results (hand_id, screen_name, bounties_won_count) VALUES (?1, 'Hero', ?2)", hand_id,
         hero_bounties);
  // Another player's five bounties in each hand would show in the total if the count were not
  // limited to the hero.
  s.exec("INSERT INTO hand_results (hand_id, screen_name, bounties_won_count) VALUES (?1, 'Other', 5)", hand_id);
}

// In SQL, joining NULL to text gives NULL, hence the COALESCE around last_played_at, which is NULL
// for an entry without hands.
std::string figures(StoreDb& s, std::int64_t entry) {
  return s.value<std::string>("SELECT hands_count || '|' || COALESCE(last_played_at, 'NULL') || '|' || bounties_won "
                              "|| '|' || bounty_count || '|' || stack_chips || '|' || stack_bb "
                              "FROM tournaments WHERE tournament_id = 'T1' AND entry_number = ?1",
                              entry)
      .value_or("no row");
}

TEST(RefreshTournament, PutsTheHandFiguresOnTheRepresentativeEntry) {
  StoreDb s;
  add_entry(s, 1, "Finished", 12);
  add_entry(s, 2, "Live", std::nullopt);
  // Bounties: the hero's own count where it has one, else 1 for bounty money.
  add_hand(s, "H1", "2025-03-02T18:00:00+00:00", 1500, 10, 2);
  // Bounty money with a hero count of 0 counts as 1. With 2 from H1 and none from H3 the total is
  // 3, and the money is 10 + 5 = 15.
  add_hand(s, "H2", "2025-03-02T18:05:00+00:00", 2400, 5, 0);
  // Without a played_at this hand is placed by its import at 18:02, before H2 at 18:05. H2
  // therefore stays the last hand and supplies the stack of 2400.
  add_hand(s, "H3", std::nullopt, 800, 0, 0, "2025-03-02T18:02:00+00:00");
  refresh(s, "T1");
  EXPECT_EQ(figures(s, 1), "3|2025-03-02T18:05:00+00:00|15.0|3|2400.0|24.0");
  EXPECT_EQ(figures(s, 2), "0|NULL|0.0|0|0.0|0.0");
}

TEST(RefreshTournament, ChoosesTheRepresentativeEntry) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> places[3];  // entries 1, 2, 3
    std::int64_t expected;
  };
  // The lowest place wins, and an entry without a place loses to one that has it: with 12, 3 and
  // none, entry 2 is chosen.
  const Case cases[] = {
      {"best place", {12, 3, std::nullopt}, 2},
      {"tie goes to the highest entry", {5, 5, std::nullopt}, 2},
      {"no place: highest entry", {std::nullopt, std::nullopt, std::nullopt}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreDb s;
    for (std::int64_t e = 1; e <= 3; ++e) add_entry(s, e, "Finished", c.places[e - 1]);
    add_hand(s, "H1", "2025-03-02T18:00:00+00:00", 1500);
    refresh(s, "T1");
    // There is a single hand, so the entry with a hands_count of 1 is the chosen one; the other
    // two must have gone from 42 to 0.
    EXPECT_EQ(s.value<std::int64_t>("SELECT entry_number FROM tournaments WHERE hands_count = 1"), c.expected);
    EXPECT_EQ(s.count("SELECT COUNT(*) FROM tournaments WHERE hands_count = 0"), 2);
  }
}

TEST(RefreshTournament, ATournamentWithoutHandsGetsZeroFigures) {
  StoreDb s;
  add_entry(s, 1, "Finished", 3);
  refresh(s, "T1");
  EXPECT_EQ(figures(s, 1), "0|NULL|0.0|0|0.0|0.0");
}

// The time every entry's missing end time and accounting day come from
// (America/New_York, day starting at 03:00, the defaults).
TEST(RefreshTournament, FillsEndTimesAndAccountingDays) {
  struct Case {
    const char* name;
    const char* status;
    std::optional<std::int64_t> place;
    std::optional<std::string> start, end;
    bool with_hand;  // played 2025-03-02T07:30:00Z, on 1 March in New York before 03:00
    std::optional<std::string> expected_end;
    std::optional<std::string> expected_day;
  };
  // An end time that is present wins: 02:00 UTC on 5 March is 21:00 on 4 March in New York.
  // Otherwise a finished tournament, by status or by place, takes its last hand, and a running one
  // its start time even when it has hands. Text that is not a time is still copied to the end time
  // but gives no day.
  const Case cases[] = {
      {"known end time", "Finished", 4, "2025-03-01T20:00:00+00:00", "2025-03-05T02:00:00+00:00", true,
       "2025-03-05T02:00:00+00:00", "2025-03-04"},
      {"finished: last hand", "Finished", std::nullopt, "2025-02-27T20:00:00+00:00", std::nullopt, true,
       "2025-03-02T07:30:00+00:00", "2025-03-01"},
      {"finished by place: last hand", "Live", 9, std::nullopt, std::nullopt, true, "2025-03-02T07:30:00+00:00",
       "2025-03-01"},
      {"running: start time", "Live", std::nullopt, "2025-02-27T20:00:00+00:00", std::nullopt, true,
       "2025-02-27T20:00:00+00:00", "2025-02-27"},
      {"finished without hands: start time", "Finished", std::nullopt, "2025-02-27T20:00:00+00:00", std::nullopt,
       false, "2025-02-27T20:00:00+00:00", "2025-02-27"},
      {"no time at all", "Finished", std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt},
      {"unreadable time", "Live", std::nullopt, "soon", std::nullopt, false, "soon", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoreDb s;
    add_entry(s, 1, c.status, c.place, c.start, c.end);
    // Entry 2 must end up with the same time and day as entry 1, so the values come from the
    // tournament as a whole.
    add_entry(s, 2, "Live", std::nullopt);  // no times of its own
    // The old day must be replaced, with NULL too where no day can be worked out.
    s.exec("UPDATE tournaments SET accounting_date = '1999-01-01'");
    if (c.with_hand) add_hand(s, "H1", "2025-03-02T07:30:00+00:00", 1500);
    refresh(s, "T1");
    for (std::int64_t e = 1; e <= 2; ++e) {
      EXPECT_EQ(s.value<std::string>("SELECT end_time FROM tournaments WHERE entry_number = ?1", e), c.expected_end);
      EXPECT_EQ(s.value<std::string>("SELECT accounting_date FROM tournaments WHERE entry_number = ?1", e),
                c.expected_day);
      EXPECT_NE(s.value<std::string>("SELECT updated_at FROM tournaments WHERE entry_number = ?1", e), "then");
    }
  }
}

TEST(RefreshTournament, UsesTheStoredZoneAndBoundary) {
  StoreDb s;
  // 23:30 UTC is 00:30 on 2 March in Berlin, and a boundary of 0 keeps it on that day. The
  // defaults would give 18:30 in New York and so 1 March.
  s.exec("INSERT INTO settings (key, value) VALUES ('app_config', ?1)",
         std::string(R"({"heroName":"Hero","handHistoryDir":null,"tournamentSummaryDir":null,)"
                     R"("watcherEnabled":false,"timezone":"Europe/Berlin","dayBoundaryHour":0})"));
  add_entry(s, 1, "Finished", 1, std::nullopt, "2025-03-01T23:30:00+00:00");
  refresh(s, "T1");
  EXPECT_EQ(s.value<std::string>("SELECT accounting_date FROM tournaments"), "2025-03-02");
}

}  // namespace
}  // namespace chiplore::db
