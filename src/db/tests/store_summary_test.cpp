/*
 * Drives the storing of tournament summaries against a real SQLite file and checks the rows left
 * in the tournaments table. The first two tests call the pure mapping steps, which turn a summary
 * into entry rows and tournament values. The rest go through the storing call with the summary's
 * JSON text and read the result back with SQL. Several of them store once, overwrite columns by
 * hand, then store again, so that a surviving or replaced value shows whether the second call
 * wrote the row. The JSON text decides whether a summary counts as changed, and the returned
 * number counts rewritten entries.
 */
#include "db/store_summary.hpp"

#include <gtest/gtest.h>

#include "db/store_hands.hpp"
#include "support/store_fixture.hpp"

namespace chiplore::db {
namespace {

using testing::make_hand;
using testing::StoreDb;
using tsum::EntryResult;
using tsum::TournamentSummary;

// Leaves entries empty, so storing it yields one row built from the summary's own entry number,
// place and prize. Tests change single fields of this base.
TournamentSummary finished_summary() {
  TournamentSummary t;
  t.file_name = "TS20250302 T3800000001.txt";
  t.tournament_id = "3800000001";
  t.entry_number = 1;
  t.game_type = "Hold'em No Limit";
  t.tournament_type = "Bounty Builder $10";
  t.buyin_amount = 4.4;
  t.fee_amount = 0.6;
  t.currency = "EUR";
  t.total_players = 812;
  t.start_time_utc = "2025-03-02T17:00:00+00:00";
  t.end_time_utc = "2025-03-02T21:10:00+00:00";
  t.finish_position = 37;
  t.prize_amount = 12.5;
  return t;
}

std::string json_of(const TournamentSummary& t) {
  auto text = tsum::summary_to_json(t);
  EXPECT_TRUE(text);
  return text.value_or("");
}

// Passes the JSON of the same summary, so changing any field that the JSON carries also changes
// the stored text. On failure it returns 999, a count no test expects, so the caller's comparison
// fails too.
std::size_t store(StoreDb& s, const TournamentSummary& t, const std::string& path = "/p/TS1.txt") {
  auto written = store_summary(s.db(), t, path, json_of(t));
  EXPECT_TRUE(written) << written.error().message();
  return written.value_or(999);
}

TEST(SummaryEntryRows, OneRowPerEntryOrOneFromTheSummary) {
  struct Case {
    const char* name;
    TournamentSummary summary;
    std::vector<SummaryEntryRow> expected;
  };
  // Builds a summary in which only the fields set by the lambda differ from the defaults, so each
  // case shows what those fields alone cause.
  auto with = [](auto change) {
    TournamentSummary t;
    change(t);
    return t;
  };
  const Case cases[] = {
      {"entries: number 0 is 1, place kept while playing",
       with([](TournamentSummary& t) {
         // Entry number 0 comes out as 1. The second entry is still playing, so it is Live, yet
         // keeps place 7, and its absent prize becomes 0.0.
         t.entries = {EntryResult{0, 44, 3.5, false}, EntryResult{2, 7, std::nullopt, true}};
       }),
       {{44, "Finished", 1, 3.5}, {7, "Live", 2, 0.0}}},
      {"no entries, nothing known: live entry 1", with([](TournamentSummary&) {}), {{std::nullopt, "Live", 1, 0.0}}},
      {"no entries, end time: finished", with([](TournamentSummary& t) { t.end_time_utc = "x"; }),
       {{std::nullopt, "Finished", 1, 0.0}}},
      {"no entries, place", with([](TournamentSummary& t) {
         t.finish_position = 3;
         t.entry_number = 2;
         t.prize_amount = 40;
       }),
       {{3, "Finished", 2, 40.0}}},
      {"no entries, still playing wins over a place", with([](TournamentSummary& t) {
         t.finish_position = 3;
         t.still_playing = true;
       }),
       {{3, "Live", 1, 0.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rows = summary_entry_rows(c.summary);
    // Stops here on a size mismatch, because the loop below indexes both vectors with the same i.
    ASSERT_EQ(rows.size(), c.expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].finish_position, c.expected[i].finish_position);
      EXPECT_EQ(rows[i].status, c.expected[i].status);
      EXPECT_EQ(rows[i].entry_number, c.expected[i].entry_number);
      EXPECT_EQ(rows[i].prize_amount, c.expected[i].prize_amount);
    }
  }
}

TEST(SummaryTournamentValues, NameFallsBackToGameTypeThenTheId) {
  TournamentSummary t;
  // One summary gains fields step by step: with neither type set the name comes from the id
  // argument, then the game type takes over, then the tournament type.
  EXPECT_EQ(summary_tournament_values(t, "77").name, "Tournament #77");
  t.game_type = "Hold'em No Limit";
  EXPECT_EQ(summary_tournament_values(t, "77").name, "Hold'em No Limit");
  t.tournament_type = "Turbo";
  EXPECT_EQ(summary_tournament_values(t, "77").name, "Turbo");
  const auto v = summary_tournament_values(t, "77");
  EXPECT_EQ(v.currency, "USD");
  EXPECT_EQ(v.buyin_total, 0.0);
}

TEST(StoreSummary, StoresEveryColumnOfANewEntryAndRefreshes) {
  StoreDb s;
  const TournamentSummary t = finished_summary();
  EXPECT_EQ(store(s, t), 1u);
  // In SQLite, joining with NULL gives NULL, so a single unset column makes the whole value
  // nullopt and fails the comparison.
  EXPECT_EQ(s.value<std::string>("SELECT name || '|' || game_type || '|' || tournament_type || '|' || currency || "
                                 "'|' || total_players || '|' || start_time || '|' || end_time || '|' || "
                                 "finish_position || '|' || status || '|' || source_path FROM tournaments"),
            "Bounty Builder $10|Hold'em No Limit|Bounty Builder $10|EUR|812|2025-03-02T17:00:00+00:00|"
            "2025-03-02T21:10:00+00:00|37|Finished|/p/TS1.txt");
  // The total is derived: 4.4 for the prize pool plus 0.0 bounty plus 0.6 fee gives 5.0.
  EXPECT_EQ(s.value<std::string>("SELECT buyin_prizepool || ' ' || buyin_bounty || ' ' || buyin_fee || ' ' || "
                                 "buyin_total || ' ' || prize_amount || ' ' || re_entries FROM tournaments"),
            "4.4 0.0 0.6 5.0 12.5 0");
  // Checked on its own because this column is expected to be NULL, which would blank a joined
  // string.
  EXPECT_FALSE(s.value<double>("SELECT re_entry_cost FROM tournaments"));
  EXPECT_EQ(s.value<std::string>("SELECT summary_json FROM tournaments"), json_of(t));
  EXPECT_EQ(s.value<std::string>("SELECT accounting_date FROM tournaments"), "2025-03-02");
  EXPECT_EQ(s.count("SELECT adjusted FROM tournaments"), 0);
}

TEST(StoreSummary, TheSameTextTwiceWritesNothing) {
  StoreDb s;
  const TournamentSummary t = finished_summary();
  ASSERT_EQ(store(s, t), 1u);
  // Plants marks that a rewrite or a refresh would replace, so their survival proves that the
  // second call touched nothing.
  s.exec("UPDATE tournaments SET updated_at = 'then', accounting_date = NULL");
  // Only the path differs here. The text is equal, so the entry is skipped and the first path
  // stays.
  EXPECT_EQ(store(s, t, "/elsewhere/TS1.txt"), 0u);
  EXPECT_EQ(s.value<std::string>("SELECT updated_at || source_path FROM tournaments"), "then/p/TS1.txt");
  EXPECT_FALSE(s.value<std::string>("SELECT accounting_date FROM tournaments"));  // no refresh
}

TEST(StoreSummary, AChangedTextRewritesTheEntryInFull) {
  StoreDb s;
  TournamentSummary t = finished_summary();
  ASSERT_EQ(store(s, t), 1u);
  // Values the summary does not hold: the rewrite must put re_entries back to 0 and re_entry_cost
  // back to NULL, not just update the prize.
  s.exec("UPDATE tournaments SET prize_amount = 1, re_entries = 3, re_entry_cost = 4");
  t.prize_amount = 20;
  EXPECT_EQ(store(s, t), 1u);
  EXPECT_EQ(s.value<std::string>("SELECT prize_amount || ' ' || re_entries || ' ' || COALESCE(re_entry_cost, 'NULL') "
                                 "FROM tournaments"),
            "20.0 0 NULL");
  EXPECT_EQ(s.value<std::string>("SELECT summary_json FROM tournaments"), json_of(t));
}

TEST(StoreSummary, ACorrectedEntryKeepsItsValues) {
  StoreDb s;
  TournamentSummary t = finished_summary();
  t.entries = {EntryResult{1, 90, std::nullopt, false}, EntryResult{2, 37, 12.5, false}};
  ASSERT_EQ(store(s, t), 2u);
  // The adjusted flag marks entry 2 as corrected by hand. From then on its name and prize must
  // outlive new summaries, while its source path and JSON still follow the latest text.
  s.exec("UPDATE tournaments SET name = 'My name', prize_amount = 99, adjusted = 1 WHERE entry_number = 2");

  t.prize_pool = 8000;  // a changed text
  EXPECT_EQ(store(s, t, "/p/TS1-again.txt"), 1u);  // only entry 1 counts
  EXPECT_EQ(s.value<std::string>("SELECT name || ' ' || prize_amount || ' ' || adjusted || ' ' || source_path "
                                 "FROM tournaments WHERE entry_number = 2"),
            "My name 99.0 1 /p/TS1-again.txt");
  EXPECT_EQ(s.value<std::string>("SELECT summary_json FROM tournaments WHERE entry_number = 2"), json_of(t));

  // When every entry is corrected, nothing counts and nothing is refreshed.
  s.exec("UPDATE tournaments SET adjusted = 1, accounting_date = NULL");
  t.prize_pool = 9000;
  EXPECT_EQ(store(s, t), 0u);
  // Both corrected rows carry the new JSON although the call returned 0, so a zero result does not
  // mean that nothing was written.
  EXPECT_EQ(s.value<std::int64_t>("SELECT COUNT(*) FROM tournaments WHERE summary_json = ?1", json_of(t)), 2);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM tournaments WHERE accounting_date IS NULL"), 2);
}

TEST(StoreSummary, RewritesAPlaceholderAndKeepsItsHandFigures) {
  StoreDb s;
  // Storing a hand first creates the tournament row that the summary must then take over, which is
  // why the count below stays 1.
  ASSERT_TRUE(store_hands(s.db(), {make_hand("250000000001", "3800000001", "2025-03-02T20:00:00+00:00")}));
  TournamentSummary t = finished_summary();
  // Without an end time in the summary, the row's end time comes from the hand, played at 20:00.
  // The status is still Finished because place 37 is set.
  t.end_time_utc.reset();
  EXPECT_EQ(store(s, t), 1u);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM tournaments"), 1);
  EXPECT_EQ(s.value<std::string>("SELECT name || '|' || status || '|' || hands_count || '|' || stack_chips || '|' || "
                                 "end_time FROM tournaments"),
            "Bounty Builder $10|Finished|1|1620.0|2025-03-02T20:00:00+00:00");
}

TEST(StoreSummary, TwoNewRowsWithOneEntryNumberStoreNothing) {
  StoreDb s;
  TournamentSummary t = finished_summary();
  // Number 0 is stored as 1, so both entries claim number 1 and break the unique pair of
  // tournament id and entry number.
  t.entries = {EntryResult{0, 90, std::nullopt, false}, EntryResult{1, 37, 12.5, false}};
  auto written = store_summary(s.db(), t, "/p/TS1.txt", json_of(t));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "UNIQUE constraint failed: tournaments.tournament_id, tournaments.entry_number");
  // The count of 0 shows that the failure leaves no partial result: neither of the two entries
  // remains.
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM tournaments"), 0);
}

TEST(StoreSummary, RefusesASummaryWithoutTournamentId) {
  StoreDb s;
  TournamentSummary t = finished_summary();
  t.tournament_id.reset();
  auto written = store_summary(s.db(), t, "/p/TS1.txt", "{}");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "summary did not include a tournament id");
}

TEST(StoreSummary, APathThatIsNotUnicodeIsStoredWithReplacements) {
  StoreDb s;
  // The byte 0xFF can't occur in UTF-8. It is stored as U+FFFD, whose UTF-8 form is the three
  // bytes EF BF BD.
  EXPECT_EQ(store(s, finished_summary(), "/p/TS\xff.txt"), 1u);
  EXPECT_EQ(s.value<std::string>("SELECT source_path FROM tournaments"), "/p/TS\xEF\xBF\xBD.txt");
}

}  // namespace
}  // namespace chiplore::db
