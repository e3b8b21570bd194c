/*
 * Checks the snapshot that build_dashboard makes of the stored entries: the order of the list,
 * amounts in the base currency, the recent live and finished lists, the totals per day and the
 * JSON text. Tests store rows through QueryDb, save settings where zone or currency matters, and
 * pass a fixed time where the date matters. A new base currency takes effect with the saved
 * settings alone, while a new zone also needs the stored accounting days recomputed. The rules for
 * recent rows and for grouping by day are tested on rows in memory too, and one test holds the
 * build against them.
 */
#include "db/dashboard.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <vector>

#include "chiplore/json_value.hpp"
#include "db/accounting.hpp"
#include "db/config_store.hpp"
#include "db/import_log.hpp"
#include "support/query_fixture.hpp"

namespace chiplore::db {
namespace {

using namespace std::chrono;
using testing::EntryFields;
using testing::QueryDb;

// Midnight UTC at the start of the date; tests add hours to it to get a build time.
sys_days day_of(int y, unsigned m, unsigned d) { return sys_days(year(y) / month(m) / day(d)); }

// The result points into the given vector, so it is good only as long as that vector lives
// unchanged. The first match wins, which is why tests give each entry its own id. A missing id
// throws, which gtest reports as a failure.
const models::TournamentRow& find(const std::vector<models::TournamentRow>& rows, const std::string& id) {
  for (const auto& r : rows) {
    if (r.tournament_id == id) return r;
  }
  throw std::runtime_error("no row " + id);
}

// Every entry, as the snapshot lists them.
Result<std::vector<models::TournamentRow>> list_of(QueryDb& q) {
  auto snapshot = build_dashboard(q.db());
  if (!snapshot) return fail(std::move(snapshot.error()));
  return std::move(snapshot->tournaments);
}

// Keeps the order of the rows, so one comparison checks both which rows are there and how they are
// sorted.
std::vector<std::string> ids_of(const std::vector<models::TournamentRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.tournament_id);
  return out;
}

void save_settings(QueryDb& q, const std::string& zone, const std::string& base) {
  models::AppConfig config;
  config.hero_name = "Hero";
  config.timezone = zone;
  config.base_currency = base;
  ASSERT_TRUE(save_config_row(q.db(), config));
  // The accounting day is stored with each entry and depends on the zone. Without this step the
  // entries would keep the days of the zone saved before.
  ASSERT_TRUE(recompute_all_accounting_dates(q.db()));
}

TEST(ListTournamentsTest, TotalsProfitOrderAndTypes) {
  QueryDb q;
  // With no total the parts are added up: 10 + 5 + 1 = 16. The profit is then 30 + 12.5 - 16 =
  // 26.5.
  q.entry({.tournament_id = "parts", .buyin_prizepool = 10, .buyin_bounty = 5, .buyin_fee = 1,
           .end_time = "2025-05-01T20:00:00Z", .prize_amount = 30, .bounties_won = 12.5});
  // A positive total wins over the sum of the parts, so this buy-in is 20 and not 16. The next
  // entry's total of -1 does not count, and its buy-in falls back to 16.
  q.entry({.tournament_id = "total", .buyin_prizepool = 10, .buyin_bounty = 5, .buyin_fee = 1, .buyin_total = 20,
           .end_time = "2025-05-03T20:00:00Z"});
  q.entry({.tournament_id = "negative", .buyin_prizepool = 10, .buyin_bounty = 5, .buyin_fee = 1,
           .buyin_total = -1, .start_time = "2025-05-02T20:00:00Z"});
  q.entry({.tournament_id = "live-old", .status = "Live", .last_played_at = "2024-01-01T00:00:00Z"});
  q.entry({.tournament_id = "live-new", .status = "Live", .start_time = "2025-06-01T00:00:00Z"});
  q.entry({.tournament_id = "timeless"});

  auto rows = list_of(q);
  ASSERT_TRUE(rows) << rows.error().message();
  // Live entries lead however old they are, so the one from 2024 stands above those of May 2025.
  // Within each group the newest time comes first, and an entry without times comes last.
  EXPECT_EQ(ids_of(*rows), (std::vector<std::string>{"live-new", "live-old", "total", "negative", "parts", "timeless"}));
  EXPECT_EQ(find(*rows, "parts").buy_in, 16.0);
  EXPECT_EQ(find(*rows, "parts").profit, 26.5);
  EXPECT_EQ(find(*rows, "parts").bounty_buy_in, 5.0);
  EXPECT_EQ(find(*rows, "total").buy_in, 20.0);
  EXPECT_EQ(find(*rows, "negative").buy_in, 16.0);
  for (const auto& r : *rows) {
    EXPECT_TRUE(r.chip_history.empty());
    EXPECT_EQ(r.base_buy_in, r.buy_in);  // USD into USD
  }

  // A value of the wrong storage class fails the whole list, naming the column.
  q.exec("UPDATE tournaments SET hands_count = 'twelve' WHERE tournament_id = 'parts'");
  auto broken = list_of(q);
  ASSERT_FALSE(broken);
  // A word that is not a number stays text even in an integer column, so the wrong type reaches
  // the reader. One bad row is enough to lose the whole list.
  EXPECT_EQ(broken.error().message(), "invalid column type Text at index: 21, name: hands_count (expected Integer)");
  // The count is put right in the same statement, so the name is the only fault left and the
  // message must be about it.
  q.exec("UPDATE tournaments SET hands_count = 3, name = X'41' WHERE tournament_id = 'parts'");
  broken = list_of(q);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(), "invalid column type Blob at index: 2, name: name (expected Text)");
}

// The order is SQLite's own for the list's ORDER BY, entries of equal keys in
// the order they were stored: times that differ only after their first 16
// bytes, times that are prefixes of others, bytes above 0x7F, empty and
// absent times.
TEST(ListTournamentsTest, OrderIsThatOfTheQuery) {
  QueryDb q;
  // Entries a, g, l and o share one time, though g has it as its last hand time, and must come out
  // in that order. So must j and k, since an empty end time and absent times both sort as empty
  // text. Entry m has no time but is live, so it still precedes the finished ones.
  const std::vector<EntryFields> entries = {
      {.tournament_id = "a", .end_time = "2025-05-01T20:00:05Z"},
      {.tournament_id = "b", .end_time = "2025-05-01T20:00:30Z"},
      {.tournament_id = "c", .end_time = "2025-05-01T20:00"},
      {.tournament_id = "d", .end_time = "2025-05-01T20:00\x01"},
      {.tournament_id = "e", .status = "Live", .start_time = "2025-05-01T20:00:05Z"},
      {.tournament_id = "f", .end_time = "2025"},
      {.tournament_id = "g", .last_played_at = "2025-05-01T20:00:05Z"},
      {.tournament_id = "h", .end_time = "\xc3\xa9t\xc3\xa9"},
      {.tournament_id = "i", .end_time = "z"},
      {.tournament_id = "j", .end_time = ""},
      {.tournament_id = "k"},
      {.tournament_id = "l", .end_time = "2025-05-01T20:00:05Z"},
      {.tournament_id = "m", .status = "Live"},
      {.tournament_id = "n", .start_time = "2025-05-01T20:00:05.123456789+00:00"},
      {.tournament_id = "o", .end_time = "2025-05-01T20:00:05Z"},
  };
  for (const EntryFields& e : entries) q.entry(e);
  std::vector<std::string> expected;
  {
    // The block ends the guard and the statement before list_of builds, which needs the connection
    // for itself.
    auto guard = lock_connection(q.db());
    ASSERT_TRUE(guard);
    auto stmt = guard->connection().prepare(
        "SELECT tournament_id FROM v_tournaments ORDER BY CASE WHEN status = 'Live' THEN 0 ELSE 1 END, "
        "COALESCE(end_time, last_played_at, start_time, '') DESC, rowid");
    ASSERT_TRUE(stmt);
    // A failed step ends this loop just as the last row does, so an early stop is not noticed
    // here; the size check at the end of the test catches it.
    while (auto more = stmt->step()) {
      if (!*more) break;
      expected.push_back(*stmt->column<std::string>(0));
    }
  }
  auto rows = list_of(q);
  ASSERT_TRUE(rows);
  EXPECT_EQ(ids_of(*rows), expected);
  EXPECT_EQ(expected.size(), entries.size());
}

TEST(ListTournamentsTest, BaseAmountsInTwoBaseCurrencies) {
  QueryDb q;
  // This entry is dated and has an amount, a prize and bounties, so all its base figures can be
  // checked. The entries below each lack something or use another currency.
  q.entry({.tournament_id = "eur", .buyin_total = 100, .currency = "EUR", .accounting_date = "2025-05-10",
           .prize_amount = 50, .bounties_won = 10});
  q.entry({.tournament_id = "jpy", .buyin_total = 1000, .currency = "JPY", .accounting_date = "2025-05-10"});
  q.entry({.tournament_id = "undated", .buyin_total = 7, .currency = "EUR"});
  q.entry({.tournament_id = "usd", .buyin_total = 11, .end_time = "2025-05-10T20:00:00+00:00"});

  struct Case {
    std::string base;
    double eur_buy_in, eur_prize, usd_buy_in;
  };
  // Amounts go through the dollar: 100 EUR / 0.92 is about 108.70 USD, and times 0.77 about 83.70
  // GBP. The dollar entry gives 11 * 0.77 = 8.47.
  const std::vector<Case> cases = {
      {"GBP", (100 / 0.92) * 0.77, (50 / 0.92) * 0.77, (11 / 1.0) * 0.77},
      {"eur", 100, 50, 11},  // equal codes in any case: unchanged; "eur" has no rates
      {"USD", 100 / 0.92, 50 / 0.92, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    models::AppConfig config;
    config.base_currency = c.base;
    ASSERT_TRUE(save_config_row(q.db(), config));
    auto rows = list_of(q);
    ASSERT_TRUE(rows);
    const auto& eur = find(*rows, "eur");
    EXPECT_DOUBLE_EQ(eur.base_buy_in, c.eur_buy_in);
    // Stricter than the line above: the result must match to the last bit. Dividing by one rate
    // and then multiplying by the other is part of the rule, as another order can round
    // differently.
    EXPECT_EQ(eur.base_buy_in, c.eur_buy_in);
    EXPECT_EQ(eur.base_prize_amount, c.eur_prize);
    // The profit is worked out from the converted amounts, not converted itself. With base "eur"
    // that is (10 + 50) - 100 = -40.
    EXPECT_EQ(eur.base_profit, (eur.base_bounties_won + eur.base_prize_amount) - eur.base_buy_in);
    EXPECT_EQ(find(*rows, "usd").base_buy_in, c.usd_buy_in);
    EXPECT_EQ(find(*rows, "jpy").base_buy_in, 1000.0);     // no rates: kept
    EXPECT_EQ(find(*rows, "undated").base_buy_in, 7.0);    // no date: kept
  }
}

// The window runs from 3 to 7 May, both ends included. The last hand time is looked at first, then
// the end and the start, whereas the list order puts the end time first.
TEST(RecentWindowTest, DateOfTheFirstPresentTimeWithinTwoDaysOfTodayUtc) {
  const sys_days today = day_of(2025, 5, 5);
  struct Case {
    std::optional<std::string> last_played, end, start;
    bool recent;
  };
  // The first four cases sit on either side of both edges: 3 May is in and 2 May is out, 7 May is
  // in and 8 May is out.
  const std::vector<Case> cases = {
      {"2025-05-03T10:00:00Z", std::nullopt, std::nullopt, true},
      {"2025-05-02T23:59:59Z", std::nullopt, std::nullopt, false},
      {"2025-05-07T00:00:00Z", std::nullopt, std::nullopt, true},
      {"2025-05-08T00:00:00Z", std::nullopt, std::nullopt, false},
      {std::nullopt, "2025-05-05", std::nullopt, true},
      {std::nullopt, std::nullopt, "2025-05-04T01:00:00+09:00", true},
      // The text's own date counts, not its UTC date: 2025-05-03 03:30 UTC.
      {"2025-05-02T23:30:00-04:00", std::nullopt, std::nullopt, false},
      // A seven-byte last-hand time hides a recent end time.
      {"2025-05", "2025-05-05T10:00:00Z", std::nullopt, false},
      {"2025-05-0\xc3\xa9", std::nullopt, std::nullopt, false},  // cut inside a character
      {"2025-13-05T00:00:00Z", std::nullopt, std::nullopt, false},
      {std::nullopt, std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    // The same times are tried under each status, as the two rules share the window and differ in
    // the status they ask for.
    models::TournamentRow row;
    row.last_played_at = c.last_played;
    row.end_time = c.end;
    row.start_time = c.start;
    row.status = "Finished";
    EXPECT_EQ(is_recent_finish(today, row), c.recent) << c.last_played.value_or("-") << " " << c.end.value_or("-");
    EXPECT_FALSE(is_recent_live(today, row));
    row.status = "Live";
    EXPECT_EQ(is_recent_live(today, row), c.recent);
    row.status = "live";  // exact status only
    EXPECT_FALSE(is_recent_live(today, row));
  }
}

TEST(BuildDashboardTest, RecentListsFollowTheUtcDateAroundMidnight) {
  QueryDb q;
  // This time is already 3 May in UTC, but the date in the text, 2 May, decides. It is two days
  // back on 4 May and three on 5 May, so the entry drops out at midnight.
  q.entry({.tournament_id = "late", .status = "Live", .last_played_at = "2025-05-02T23:30:00-04:00"});
  q.entry({.tournament_id = "done", .status = "Finished", .end_time = "2025-05-07T01:00:00+02:00"});

  // Half a minute before midnight UTC, so one minute more moves today from 4 to 5 May and shifts
  // the window by a day.
  const auto before_midnight = sys_days(day_of(2025, 5, 4)) + hours(23) + minutes(59) + seconds(30);
  auto snapshot = build_dashboard(q.db(), before_midnight);
  ASSERT_TRUE(snapshot) << snapshot.error().message();
  EXPECT_EQ(ids_of(snapshot->live_tournaments), (std::vector<std::string>{"late"}));
  EXPECT_TRUE(snapshot->recent_finishes.empty());  // 2025-05-07 is three days ahead
  EXPECT_EQ(snapshot->updated_at, "2025-05-04T23:59:30+00:00");

  auto after_midnight = build_dashboard(q.db(), before_midnight + minutes(1));
  ASSERT_TRUE(after_midnight);
  EXPECT_TRUE(after_midnight->live_tournaments.empty());
  EXPECT_EQ(ids_of(after_midnight->recent_finishes), (std::vector<std::string>{"done"}));
  // The window limits only the two recent lists; the full list keeps both entries.
  EXPECT_EQ(after_midnight->tournaments.size(), 2u);
}

TEST(BuildDashboardTest, AtMost250RecentFinishesInListOrder) {
  QueryDb q;
  for (int i = 0; i < 300; ++i) {
    // Hours run from 10 to 14 and minutes from 10 to 39, always two digits so that they sort as
    // text. Halving makes neighbours share a time: entries 60 and 61 are both at 11:10, so ties
    // have to be kept in order too.
    q.entry({.tournament_id = fmt::format("t{}", 1000 + i),
             .end_time = fmt::format("2025-05-05T{}:{}:00Z", 10 + i / 60, 10 + i % 60 / 2)});
  }
  auto snapshot = build_dashboard(q.db(), sys_days(day_of(2025, 5, 5)) + hours(12));
  ASSERT_TRUE(snapshot);
  ASSERT_EQ(snapshot->recent_finishes.size(), 250u);
  // All 300 entries are finished and recent, so the recent list must be the first 250 of the full
  // list, not some other choice.
  for (std::size_t i = 0; i < 250; ++i) EXPECT_EQ(snapshot->recent_finishes[i], snapshot->tournaments[i]);
}

TEST(BuildDashboardTest, DayTotalsInTwoZonesAndTwoBaseCurrencies) {
  QueryDb q;
  // 03:30 UTC on 2 May: 1 May in New York (after the 3-hour boundary), 2 May in Tokyo.
  q.entry({.tournament_id = "a", .buyin_total = 11, .currency = "USD", .end_time = "2025-05-02T03:30:00Z",
           .prize_amount = 30});
  // A live entry counts towards its day too. Noon UTC is 2 May in both zones, so only entry a
  // changes its day between the cases.
  q.entry({.tournament_id = "b", .status = "Live", .buyin_total = 55, .currency = "EUR",
           .start_time = "2025-05-02T12:00:00Z"});
  q.entry({.tournament_id = "c", .buyin_total = 5, .currency = "USD", .end_time = "2025-04-30T10:00:00Z",
           .bounties_won = 2.5});

  struct Case {
    std::string zone, base;
    std::vector<models::SessionDay> sessions;
  };
  // The dollar amounts convert with one factor, while the euro amount goes through the dollar
  // first.
  const double eur_gbp = (55 / 0.92) * 0.77, usd_gbp_11 = 11 * 0.77, usd_gbp_30 = 30 * 0.77;
  // Days come newest first. In Tokyo entries a and b fall on the same day: buy-ins of 8.47 + 46.03
  // = 54.50 against a prize of 23.10 give about -31.40. In New York they are two days with one
  // entry each.
  const std::vector<Case> cases = {
      {"America/New_York", "USD",
       {{"2025-05-02", 1, 55 / 0.92, 0, 0, -(55 / 0.92)},
        {"2025-05-01", 1, 11, 30, 0, 19},
        {"2025-04-30", 1, 5, 0, 2.5, -2.5}}},
      {"Asia/Tokyo", "GBP",
       {{"2025-05-02", 2, usd_gbp_11 + eur_gbp, usd_gbp_30, 0, usd_gbp_30 - (usd_gbp_11 + eur_gbp)},
        {"2025-04-30", 1, 5 * 0.77, 0, 2.5 * 0.77, (2.5 * 0.77) - 5 * 0.77}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    // The same stored entries serve both cases; saving the settings gives them new accounting
    // days.
    save_settings(q, c.zone, c.base);
    auto snapshot = build_dashboard(q.db(), sys_days(day_of(2025, 5, 2)));
    ASSERT_TRUE(snapshot) << snapshot.error().message();
    EXPECT_EQ(snapshot->config.timezone, c.zone);
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(snapshot->sessions.size(), c.sessions.size());
    for (std::size_t i = 0; i < c.sessions.size(); ++i) {
      const auto& got = snapshot->sessions[i];
      const auto& want = c.sessions[i];
      EXPECT_EQ(got.date, want.date);
      EXPECT_EQ(got.tournaments, want.tournaments);
      EXPECT_DOUBLE_EQ(got.buy_ins, want.buy_ins);
      EXPECT_DOUBLE_EQ(got.cashes, want.cashes);
      EXPECT_DOUBLE_EQ(got.bounties, want.bounties);
      EXPECT_DOUBLE_EQ(got.profit, want.profit);
    }
  }
}

TEST(BuildDashboardTest, DayKeyFallsBackToTheTimesWhenThereIsNoAccountingDay) {
  // Four rows give three days, as one row is not counted. The end time is tried before the last
  // hand time here, the reverse of the recent lists.
  std::vector<models::TournamentRow> rows(4);
  rows[0].accounting_date = "";
  // An empty accounting day counts as none. The day is then cut from the text as written, so this
  // is 1 May although it is 2 May in UTC.
  rows[0].end_time = "2025-05-01T23:30:00-04:00";
  rows[1].last_played_at = "2025-04-30T10:00:00Z";
  rows[2].end_time = "2025-05";                         // too short: not counted,
  rows[2].last_played_at = "2025-04-30T10:00:00Z";      // and the next time is not tried
  rows[3].accounting_date = "2025-05-10";
  rows[3].base_buy_in = 11;
  const auto sessions = group_sessions(rows);
  ASSERT_EQ(sessions.size(), 3u);
  EXPECT_EQ(sessions[0].date, "2025-05-10");
  // Only the buy-in is set on that row, so the day's profit of -11 is worked out from the base
  // amounts and not taken from the row's own profit.
  EXPECT_EQ(sessions[0].profit, -11.0);
  EXPECT_EQ(sessions[1].date, "2025-05-01");
  EXPECT_EQ(sessions[2].date, "2025-04-30");
  // Rows 1 and 2 both have a last hand on 30 April, but only row 1 is counted.
  EXPECT_EQ(sessions[2].tournaments, 1);
}

// The recent lists of a build are the rows that is_recent_live and
// is_recent_finish accept, for dates written in every form that reads as a
// date and around month, leap-day and year ends.
TEST(BuildDashboardTest, RecentListsAreTheRowsTheRecentRuleAccepts) {
  QueryDb q;
  // The test does not say which of the odd forms are dates. It asks only that the build and the
  // rule agree on each of them, so a change to how one of the two reads dates shows up here.
  const std::vector<std::string> times = {
      "2024-12-29T10:00:00Z", "2024-12-30", "2024-12-31T23:59:59-05:00", "2025-01-01", "2025-01-02T00:00:00Z",
      "2025-01-03T00:00:00Z", "2024-02-27", "2024-02-28T12:00:00Z", "2024-02-29", "2024-03-01", "2024-03-02",
      "2024-03-03", "+2024-3-01", "02024-3-01", "2024-3-1T10", "2024-03-1 ", "2024-02-30", "2024-3-01Z0",
      "2025-01-0\xc3\xa9", "2025-01",
  };
  int n = 0;
  for (const std::string& t : times) {
    // Each time is stored once live and once finished, which makes 40 entries and stays well below
    // the limit of 250 on recent finishes.
    for (const char* status : {"Live", "Finished"}) {
      q.entry({.tournament_id = std::to_string(n++), .status = status, .last_played_at = t});
    }
  }
  // The windows cross the awkward ends: 31 December reaches from 29 December to 2 January, and 29
  // February from 27 February to 2 March.
  for (const sys_days today : {day_of(2024, 12, 31), day_of(2025, 1, 1), day_of(2024, 2, 29), day_of(2024, 3, 1)}) {
    SCOPED_TRACE(static_cast<int>(today.time_since_epoch().count()));
    auto snapshot = build_dashboard(q.db(), today + hours(12));
    ASSERT_TRUE(snapshot);
    std::vector<std::string> live, finished;
    // Walking the full list gives the expected ids in list order, so the recent lists are checked
    // for order as well.
    for (const auto& row : snapshot->tournaments) {
      if (is_recent_live(today, row)) live.push_back(row.tournament_id);
      if (is_recent_finish(today, row)) finished.push_back(row.tournament_id);
    }
    // Without this the comparison could pass with both lists empty.
    EXPECT_FALSE(live.empty());
    EXPECT_EQ(ids_of(snapshot->live_tournaments), live);
    EXPECT_EQ(ids_of(snapshot->recent_finishes), finished);
  }
}

TEST(BuildDashboardTest, EmptyDatabaseAndTheNewestHundredEvents) {
  QueryDb q;
  for (int i = 0; i < 120; ++i) ASSERT_TRUE(add_import_event(q.db(), "hand_history", "f.txt", "ok", "m"));
  auto snapshot = build_dashboard(q.db());
  ASSERT_TRUE(snapshot);
  EXPECT_TRUE(snapshot->tournaments.empty());
  EXPECT_TRUE(snapshot->sessions.empty());
  EXPECT_EQ(snapshot->lifetime, models::LifetimeStats{});
  EXPECT_EQ(snapshot->db_path, q.path().string());
  ASSERT_EQ(snapshot->import_events.size(), 100u);
  // Of 120 events the newest 100 are kept, newest first, so ids 120 down to 21.
  EXPECT_EQ(snapshot->import_events.front().id, 120);

  // An empty database still has its one row of lifetime figures. If that row is missing the build
  // fails, and does not show zeros.
  q.exec("DELETE FROM lifetime_stats");
  auto broken = build_dashboard(q.db());
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(), "Query returned no rows");
}

TEST(BuildDashboardTest, SerialisesEveryKeyInOrder) {
  QueryDb q;
  // The last hand is on the day of the build, which puts the entry into the live list. The key
  // check below reads the first row of that list and needs it to exist.
  q.entry({.tournament_id = "42", .status = "Live", .buyin_total = 10, .last_played_at = "2025-05-05T10:00:00Z"});
  auto snapshot = build_dashboard(q.db(), sys_days(day_of(2025, 5, 5)));
  ASSERT_TRUE(snapshot);
  const std::string text = models::serialize_dashboard(*snapshot);
  auto doc = json::parse(text);
  ASSERT_TRUE(doc) << doc.error().message();
  std::vector<std::string> keys;
  for (const auto& m : doc->members()) keys.push_back(m.key);
  // Both key lists are compared as sequences, so a key that is added, renamed or moved fails the
  // test.
  EXPECT_EQ(keys, (std::vector<std::string>{"config", "dbPath", "updatedAt", "lifetime", "liveTournaments",
                                            "recentFinishes", "tournaments", "sessions", "importEvents"}));
  const json::Value& row = doc->find("liveTournaments")->items().at(0);
  std::vector<std::string> row_keys;
  for (const auto& m : row.members()) row_keys.push_back(m.key);
  EXPECT_EQ(row_keys,
            (std::vector<std::string>{"tournamentId", "entryNumber", "name", "gameType", "tournamentType", "status",
                                      "buyIn", "fee", "bountyBuyIn", "currency", "totalPlayers", "finishPosition",
                                      "prizeAmount", "bountiesWon", "bountyCount", "reEntries", "profit",
                                      "startTime", "endTime", "lastPlayedAt", "stackChips", "stackBb", "handsCount",
                                      "sourcePath", "accountingDate", "adjusted", "baseBuyIn", "basePrizeAmount",
                                      "baseBountiesWon", "baseProfit", "chipHistory"}));
  // These look at the raw text, as the parsed form would hide the differences: a whole amount
  // keeps its ".0", an absent value is written as null and not left out, and the empty history
  // closes the row.
  EXPECT_NE(text.find("\"buyIn\":10.0,"), std::string::npos);
  EXPECT_NE(text.find("\"gameType\":null,"), std::string::npos);
  EXPECT_NE(text.find("\"chipHistory\":[]}"), std::string::npos);
  EXPECT_NE(text.find("\"lifetime\":{\"hands\":0,\"allInHands\":0,\"evChips\":0.0}"), std::string::npos);
}

// A build that streams its rows gives the same snapshot, each row once as
// it is read, and the order that puts the rows seen into list order; a read
// that fails gives the rows read before the fault only.
TEST(BuildDashboardTest, StreamedRowsAndTheirOrder) {
  QueryDb q;
  q.entry({.tournament_id = "old", .end_time = "2025-05-01T20:00:00Z"});
  q.entry({.tournament_id = "live", .status = "Live", .last_played_at = "2025-05-05T09:00:00Z"});
  q.entry({.tournament_id = "new", .end_time = "2025-05-04T20:00:00Z"});
  q.entry({.tournament_id = "eur", .buyin_total = 10, .currency = "EUR", .end_time = "2025-05-03T20:00:00Z"});
  // With pounds as base the euro entry has to be converted, which shows below whether streamed
  // rows already carry their base figures.
  save_settings(q, "UTC", "GBP");
  const auto now = sys_days(day_of(2025, 5, 5)) + hours(12);
  std::vector<models::TournamentRow> seen;
  std::vector<std::uint32_t> order;
  // The callback gets a reference and stores a copy, so the rows can be compared after the build
  // is over.
  const RowStream stream{[&](const models::TournamentRow& row) { seen.push_back(row); }};
  auto streamed = build_dashboard(q.db(), now, stream, order);
  ASSERT_TRUE(streamed) << streamed.error().message();
  auto plain = build_dashboard(q.db(), now);
  ASSERT_TRUE(plain);
  EXPECT_EQ(streamed->tournaments, plain->tournaments);
  // Only the start of the text is compared; the rows themselves were compared by value just above.
  EXPECT_EQ(models::serialize_dashboard(*streamed).substr(0, 200), models::serialize_dashboard(*plain).substr(0, 200));
  EXPECT_EQ(ids_of(seen), (std::vector<std::string>{"old", "live", "new", "eur"}));  // as stored
  ASSERT_EQ(order.size(), seen.size());
  // Each number in order is a position in the stream, listed in list order. The stream gives old,
  // live, new, eur and the list is live, new, eur, old, so the order is 1, 2, 3, 0.
  std::vector<models::TournamentRow> ordered;
  for (const std::uint32_t at : order) ordered.push_back(seen.at(at));
  EXPECT_EQ(ordered, plain->tournaments);  // base figures included
  EXPECT_NE(find(seen, "eur").base_buy_in, 10.0);

  // The faulty entry was stored third, so two rows have gone out before the fault is met and the
  // fourth is never reached.
  q.exec("UPDATE tournaments SET hands_count = 'twelve' WHERE tournament_id = 'new'");
  // The callback only appends, so the rows of the first build have to go before the second.
  seen.clear();
  auto broken = build_dashboard(q.db(), now, stream, order);
  ASSERT_FALSE(broken);
  EXPECT_EQ(ids_of(seen), (std::vector<std::string>{"old", "live"}));
}

}  // namespace
}  // namespace chiplore::db
