/*
 * Checks the calls by which a user corrects stored tournaments: adjusting an entry, resetting it
 * to its imported summary, deleting it and clearing everything. Each test fills its own QueryDb,
 * makes the call and reads the tables back with SQL, so a result is judged by what is stored.
 * Besides the rows, the tests follow the import events and the number of backups. Adjusting takes
 * no backup. Reset and delete take theirs before they look for the entry, so a refusal can still
 * leave one behind.
 */
#include "db/corrections.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/config_store.hpp"
#include "db/import_log.hpp"
#include "db/store_summary.hpp"
#include "support/query_fixture.hpp"
#include "tournament_summary_core/summary.hpp"

namespace chiplore::db {
namespace {

namespace fs = std::filesystem;
using testing::QueryDb;

// A correction that is accepted as it stands when the entry exists. Tests spoil single fields of
// it, so a refusal can be put down to the field that was changed.
models::TournamentAdjustment adjustment(std::string id, std::int64_t entry) {
  models::TournamentAdjustment a;
  a.tournament_id = std::move(id);
  a.entry_number = entry;
  a.name = "Sunday Special";
  a.status = "Finished";
  a.buy_in = 22;
  a.fee = 2;
  a.bounty_buy_in = 10;
  a.currency = "USD";
  a.prize_amount = 40;
  a.end_time = "2025-03-02T06:30:00Z";
  return a;
}

// The error_code form of the iterator makes a missing folder count as zero instead of throwing, so
// a test can show that no backup was ever taken. Whatever lies in the folder is counted, whatever
// its name.
std::size_t backups_in(const QueryDb& q) {
  std::error_code ec;
  std::size_t n = 0;
  for (auto it = fs::directory_iterator(q.dir() / "backups", ec); !ec && it != fs::directory_iterator(); ++it) ++n;
  return n;
}

// Events come newest first, so index 0 is the latest call's. A failed read marks the test as
// failed but still returns an empty list, so callers that use front() rely on an event being
// there.
std::vector<models::ImportEvent> events(const QueryDb& q) {
  auto list = list_import_events(q.db(), 100);
  EXPECT_TRUE(list);
  return list ? *list : std::vector<models::ImportEvent>{};
}

// A summary of tournament 4100 with two entries, stored as the import does.
tsum::TournamentSummary two_entry_summary() {
  tsum::TournamentSummary s;
  s.tournament_id = "4100";
  s.game_type = "Hold'em No Limit";
  s.tournament_type = "Bounty Builder";
  // Amount and fee add up to the stored total: 10 + 1 gives the 11.0 that the reset test expects.
  s.buyin_amount = 10;
  s.fee_amount = 1;
  s.currency = "EUR";
  s.total_players = 500;
  s.start_time_utc = "2025-05-01T18:00:00+00:00";
  s.end_time_utc = "2025-05-01T23:00:00+00:00";
  // Entry 2 finished 12th and won 35.5, the figures that the reset has to bring back. Entry 1 came
  // 250th without a prize.
  s.entries = {{1, 250, std::nullopt, false}, {2, 12, 35.5, false}};
  return s;
}

// A failed ASSERT leaves only this helper, not the test that called it, so later checks in the
// test still run. The text file is only named here, not written.
void store(QueryDb& q, const tsum::TournamentSummary& s) {
  auto text = tsum::summary_to_json(s);
  ASSERT_TRUE(text);
  auto stored = store_summary(q.db(), s, q.dir() / "TS4100.txt", *text);
  ASSERT_TRUE(stored) << stored.error().message();
}

// Entry 2 is corrected and entry 1 stands by to show that only the named entry changes.
TEST(AdjustTest, StoresTheCorrectionByItsRules) {
  QueryDb q;
  q.entry({.tournament_id = "100", .entry_number = 1, .accounting_date = "2020-01-01"});
  q.entry({.tournament_id = "100", .entry_number = 2, .status = "Live", .last_played_at = "2025-06-01T10:00:00Z"});

  // The id is trimmed before the lookup, so this finds tournament 100. A blank name turns into
  // "Tournament #100", a blank game type into NULL, and the tournament type only loses its spaces.
  auto a = adjustment("  100 ", 2);
  a.name = "   ";
  a.game_type = "  ";
  a.tournament_type = " PKO ";
  a.status = "  FINISHED ";
  a.buy_in = 10;
  a.bounty_buy_in = 12;  // larger than the total: no prize-pool part
  // Negative amounts and counts are stored as zero, not refused.
  a.fee = -1;
  a.prize_amount = -5;
  a.bounty_count = -2;
  // The currency is trimmed but keeps its case, unlike the status, where a known word is stored in
  // its fixed spelling.
  a.currency = " eur ";
  a.end_time = std::nullopt;
  a.start_time = "2025-03-02T06:30:00Z";
  ASSERT_TRUE(adjust_tournament_row(q.db(), a));

  EXPECT_EQ(q.value<std::string>("SELECT name || '|' || IFNULL(game_type, 'null') || '|' || tournament_type || '|' || "
                                 "status || '|' || currency FROM tournaments WHERE entry_number = 2"),
            "Tournament #100|null|PKO|Finished|eur");
  // Joining the columns as text also pins their storage class: a real prints as 0.0 and an integer
  // as 0, so a bounty count stored as a real would fail here.
  EXPECT_EQ(q.value<std::string>("SELECT buyin_total || ' ' || buyin_bounty || ' ' || buyin_fee || ' ' || "
                                 "buyin_prizepool || ' ' || prize_amount || ' ' || bounty_count || ' ' || "
                                 "re_entry_cost || ' ' || adjusted FROM tournaments WHERE entry_number = 2"),
            "10.0 12.0 0.0 0.0 0.0 0 0.0 1");
  // Finished without an end time: now; the day comes from the end time.
  auto end = q.value<std::string>("SELECT end_time FROM tournaments WHERE entry_number = 2");
  ASSERT_TRUE(end);
  EXPECT_TRUE(end->ends_with("+00:00")) << *end;
  // The filled-in end time equals updated_at, so both come from one reading of the clock. That
  // lets the test check "now" without knowing the time.
  EXPECT_EQ(q.value<std::string>("SELECT updated_at FROM tournaments WHERE entry_number = 2"), end);
  // The other entry's day is left alone.
  EXPECT_EQ(q.value<std::string>("SELECT accounting_date FROM tournaments WHERE entry_number = 1"), "2020-01-01");

  // The event names the entry as id:number, with the id already trimmed.
  const auto feed = events(q);
  ASSERT_EQ(feed.size(), 1u);
  EXPECT_EQ(feed[0].kind, "adjustment");
  EXPECT_EQ(feed[0].path, "100:2");
  EXPECT_EQ(feed[0].status, "ok");
  EXPECT_EQ(feed[0].message, "updated tournament");
  EXPECT_EQ(backups_in(q), 0u);
}

// One entry is corrected again and again, so each case must also overwrite what the case before it
// stored.
TEST(AdjustTest, StatusWordsAndTheAccountingDayOfTheEntry) {
  QueryDb q;
  q.entry({.tournament_id = "7", .last_played_at = "2025-07-04T02:00:00"});
  models::AppConfig config;
  // With the boundary at hour 0 no early hours count towards the day before, so where a day
  // differs from the date in the text, time offsets and zones are the cause.
  config.day_boundary_hour = 0;
  ASSERT_TRUE(save_config_row(q.db(), config));

  struct Case {
    std::string status;
    std::optional<std::string> start, end;
    std::string stored;
    std::optional<std::string> end_after, day;
  };
  // A word that is neither live nor finished is kept as given. In the third case 01:00 at +02:00
  // is 23:00 UTC on 1 March, hence the earlier day. The last case expects no day although the
  // third stored one: a day that cannot be worked out is cleared, not left over.
  const std::vector<Case> cases = {
      {"busted", std::nullopt, std::nullopt, "busted", std::nullopt, "2025-07-03"},  // from the last hand time
      {"LiVe", "2025-03-02T06:30:00Z", std::nullopt, "Live", std::nullopt, "2025-03-02"},
      {"finished", std::nullopt, "2025-03-02T01:00:00+02:00", "Finished", "2025-03-02T01:00:00+02:00", "2025-03-01"},
      {"live", "2025-03-02 06:30", std::nullopt, "Live", std::nullopt, std::nullopt},  // unreadable time: no day
  };
  for (const Case& c : cases) {
    auto a = adjustment("7", 1);
    a.status = c.status;
    a.start_time = c.start;
    // The helper sets an end time, so it has to be replaced even where the case has none.
    a.end_time = c.end;
    ASSERT_TRUE(adjust_tournament_row(q.db(), a)) << c.status;
    EXPECT_EQ(q.value<std::string>("SELECT status FROM tournaments"), c.stored);
    // The inner optional is empty for a NULL column. Flattening the two levels makes a missing
    // value and NULL compare alike.
    EXPECT_EQ(q.value<std::optional<std::string>>("SELECT end_time FROM tournaments").value_or(std::nullopt),
              c.end_after);
    EXPECT_EQ(q.value<std::optional<std::string>>("SELECT accounting_date FROM tournaments").value_or(std::nullopt),
              c.day)
        << c.status;
  }
}

TEST(AdjustTest, RefusalsChangeNothing) {
  QueryDb q;
  q.entry({.tournament_id = "100", .name = "Original"});
  struct Case {
    std::string id;
    std::int64_t entry;
    std::string status, message;
  };
  // The third case breaks all three rules and shows their order: the id is checked first. The last
  // case shows that the message carries the trimmed id.
  const std::vector<Case> cases = {
      {" \t", 1, "Finished", "tournament id is required"},
      {"100", 0, "Finished", "entry number must be at least 1"},
      {"", 0, "", "tournament id is required"},
      {"100", 1, "  ", "status is required"},
      {"999", 1, "Finished", "tournament 999 [1] was not found"},
      {" 100 ", 2, "Finished", "tournament 100 [2] was not found"},
  };
  for (const Case& c : cases) {
    auto a = adjustment(c.id, c.entry);
    a.status = c.status;
    auto done = adjust_tournament_row(q.db(), a);
    ASSERT_FALSE(done) << c.message;
    EXPECT_EQ(done.error().message(), c.message);
  }
  // The name is the old one and the adjusted flag is still 0, joined into one text.
  EXPECT_EQ(q.value<std::string>("SELECT name || adjusted FROM tournaments"), "Original0");
  EXPECT_TRUE(events(q).empty());
  EXPECT_EQ(backups_in(q), 0u);
}

TEST(AdjustTest, ACommittedCorrectionIsDoneEvenWhenItsEventCannotBeWritten) {
  QueryDb q;
  q.entry({.tournament_id = "100"});
  // Without the table the event cannot be inserted, while the correction itself does not need it.
  // The call must then report success, because the entry has really changed.
  q.exec("DROP TABLE import_events");
  auto done = adjust_tournament_row(q.db(), adjustment("100", 1));
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(q.value<std::string>("SELECT name FROM tournaments"), "Sunday Special");
  // The missing event leaves a trace in the application log.
  auto logs = list_app_logs(q.db(), 10);
  ASSERT_TRUE(logs) << logs.error().message();
  ASSERT_EQ(logs->size(), 1u);
  EXPECT_EQ(logs->front().level, "warn");
  EXPECT_EQ(logs->front().source, "adjustment");
  ASSERT_TRUE(logs->front().details);
  EXPECT_NE(logs->front().details->find("entry=100:1; event=updated tournament; error="), std::string::npos)
      << *logs->front().details;
  // The details carry the database's own error text, which names the table that is gone.
  EXPECT_NE(logs->front().details->find("import_events"), std::string::npos) << *logs->front().details;
}

TEST(ResetTest, RewritesTheEntryFromItsStoredSummary) {
  QueryDb q;
  store(q, two_entry_summary());
  ASSERT_TRUE(adjust_tournament_row(q.db(), adjustment("4100", 2)));
  // Makes sure there is a correction to undo; otherwise the reset could pass by doing nothing.
  ASSERT_EQ(q.value<std::int64_t>("SELECT adjusted FROM tournaments WHERE entry_number = 2"), 1);

  ASSERT_TRUE(reset_tournament_row(q.db(), " 4100 ", 2));
  // The summary here sets no name, and the entry is named after its tournament type. The adjusted
  // flag returns to 0 and the day is that of the summary's end time.
  EXPECT_EQ(q.value<std::string>("SELECT name || '|' || currency || '|' || buyin_total || '|' || finish_position || "
                                 "'|' || prize_amount || '|' || status || '|' || adjusted || '|' || accounting_date "
                                 "FROM tournaments WHERE entry_number = 2"),
            "Bounty Builder|EUR|11.0|12|35.5|Finished|0|2025-05-01");
  // The single backup is the reset's, as the adjustment before it took none.
  EXPECT_EQ(backups_in(q), 1u);
  EXPECT_EQ(events(q).front().message, "reset tournament to imported summary");
  EXPECT_EQ(events(q).front().path, "4100:2");
}

TEST(ResetTest, RefusalsAfterTheBackupLeaveTheEntryAsItWas) {
  QueryDb q;
  store(q, two_entry_summary());
  // The summary of entry 1 is reused for an entry 3 that it does not list, so the text is readable
  // but has nothing to restore from.
  auto json = q.value<std::string>("SELECT summary_json FROM tournaments WHERE entry_number = 1");
  ASSERT_TRUE(json);
  q.entry({.tournament_id = "4100", .entry_number = 3, .name = "third", .summary_json = *json});
  q.entry({.tournament_id = "55", .name = "from hands"});
  // This is well-formed JSON but not an acceptable summary, which gives another message than the
  // blank text below, which counts as no summary.
  q.entry({.tournament_id = "66", .name = "broken", .summary_json = "{\"tournament_id\": 66}"});
  q.entry({.tournament_id = "77", .name = "blank", .summary_json = " \n "});

  struct Case {
    std::string id;
    std::int64_t entry;
    std::string message;
    std::size_t backups_after;
  };
  // The last column is a running total. The id and the entry number are checked before the backup,
  // so the first two cases add none; each later case adds one although it is refused.
  const std::vector<Case> cases = {
      {"", 1, "tournament id is required", 0},
      {"55", -1, "entry number must be at least 1", 0},
      {"55", 1, "tournament 55 [1] has no imported summary to reset to", 1},
      {"77", 1, "tournament 77 [1] has no imported summary to reset to", 2},
      {"66", 1, "stored imported summary for 66 [1] is invalid", 3},
      {"4100", 3, "stored imported summary has no entry 3 for tournament 4100", 4},
      {"4100", 9, "tournament 4100 [9] was not found", 5},
  };
  for (const Case& c : cases) {
    auto done = reset_tournament_row(q.db(), c.id, c.entry);
    ASSERT_FALSE(done) << c.message;
    EXPECT_EQ(done.error().message(), c.message);
    EXPECT_EQ(backups_in(q), c.backups_after) << c.message;
  }
  // Ids sort as text, so 4100 comes before 55 and "third" leads the list.
  EXPECT_EQ(q.value<std::string>("SELECT group_concat(name, ',') FROM (SELECT name FROM tournaments "
                                 "WHERE tournament_id <> '4100' OR entry_number = 3 ORDER BY tournament_id)"),
            "third,from hands,broken,blank");
  EXPECT_TRUE(events(q).empty());
}

TEST(DeleteTest, KeepsHandsWhileAnEntryIsLeftAndRemovesThemWithTheLast) {
  QueryDb q;
  q.entry({.tournament_id = "900", .entry_number = 1, .finish_position = 40});
  q.entry({.tournament_id = "900", .entry_number = 2});
  for (int i = 1; i <= 3; ++i) {
    const std::string id = "h" + std::to_string(i);
    q.hand({.hand_id = id, .tournament_id = "900", .played_at = "2025-05-01T10:0" + std::to_string(i) + ":00Z"});
    q.seat(id, 1, "Hero");
  }
  // A hand of another tournament, which must outlive both deletes: 3 + 1 hands after the first, 1
  // after the second.
  q.hand({.hand_id = "other", .tournament_id = "901", .played_at = "2025-05-01T10:00:00Z"});

  ASSERT_TRUE(delete_tournament_row(q.db(), "900", 1));
  EXPECT_EQ(q.count("hands"), 4);
  // The entry that is left shows all three hands and the time of the latest one.
  EXPECT_EQ(q.value<std::int64_t>("SELECT hands_count FROM tournaments WHERE tournament_id = '900'"), 3);
  EXPECT_EQ(q.value<std::string>("SELECT last_played_at FROM tournaments WHERE tournament_id = '900'"),
            "2025-05-01T10:03:00Z");

  ASSERT_TRUE(delete_tournament_row(q.db(), "900", 2));
  // With the last entry gone its hands and their seats go too, and the lifetime count follows down
  // to the one hand of tournament 901.
  EXPECT_EQ(q.count("hands"), 1);
  EXPECT_EQ(q.count("hand_players"), 0);
  EXPECT_EQ(q.value<std::int64_t>("SELECT hands_count FROM lifetime_stats"), 1);
  EXPECT_EQ(backups_in(q), 2u);

  auto missing = delete_tournament_row(q.db(), "900", 2);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "tournament 900 [2] was not found");
  // The refused delete still took a backup, but it wrote no event: the feed below holds only the
  // two that succeeded.
  EXPECT_EQ(backups_in(q), 3u);
  const auto feed = events(q);
  ASSERT_EQ(feed.size(), 2u);
  EXPECT_EQ(feed[0].message, "deleted tournament");
  EXPECT_EQ(feed[0].path, "900:2");
}

TEST(ClearTest, RemovesImportedDataButKeepsSettingsAndLog) {
  QueryDb q;
  models::AppConfig config;
  config.hero_name = "Hero";
  ASSERT_TRUE(save_config_row(q.db(), config));
  ASSERT_TRUE(add_app_log(q.db(), "error", "page", "boom", std::nullopt));
  q.entry({.tournament_id = "1"});
  q.hand({.hand_id = "h", .tournament_id = "1", .played_at = "2025-05-01T10:00:00Z", .was_all_in = 1});
  q.seat("h", 1, "Hero");
  ASSERT_TRUE(upsert_file_import(q.db(), "/x.txt", "hand_history", 1, 1, "ok", std::nullopt));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(add_import_event(q.db(), "hand_history", "/x.txt", "ok", "m"));

  ASSERT_TRUE(clear_all_data(q.db()));
  for (const char* table : {"hands", "hand_players", "tournaments", "file_imports", "import_events"}) {
    EXPECT_EQ(q.count(table), 0) << table;
  }
  // Two integer zeros and a real 0.0 join to "000.0". The row itself stays, with its figures back
  // at zero.
  EXPECT_EQ(q.value<std::string>("SELECT hands_count || all_in_count || ev_chips_sum FROM lifetime_stats"), "000.0");
  auto kept = load_config(q.db());
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->hero_name, "Hero");
  EXPECT_GE(q.count("app_logs"), 2);  // the page's report and the backup's row
  ASSERT_TRUE(add_import_event(q.db(), "hand_history", "/y.txt", "ok", "m"));
  // Three events were removed and the next one gets id 4, so clearing does not start the numbering
  // again.
  EXPECT_EQ(events(q).front().id, 4);
  ASSERT_EQ(backups_in(q), 1u);
  // rfind with position 0 tests for a prefix. The count asserted above is needed first, since the
  // first directory entry is read without a check.
  EXPECT_EQ(fs::directory_iterator(q.dir() / "backups")->path().filename().string().rfind("chiplore-pre-clear-data-", 0),
            0u);
}

TEST(ClearTest, AllOrNothingWhenAStatementFails) {
  QueryDb q;
  q.entry({.tournament_id = "1"});
  q.hand({.hand_id = "h", .tournament_id = "1", .played_at = "2025-05-01T10:00:00Z"});
  q.seat("h", 1, "Hero");
  // The trigger below fires once per deleted row, so the ledger needs at least one row for the
  // clear to fail.
  ASSERT_TRUE(upsert_file_import(q.db(), "/x.txt", "hand_history", 1, 1, "ok", std::nullopt));
  q.exec("CREATE TRIGGER keep_ledger BEFORE DELETE ON file_imports BEGIN SELECT RAISE(ABORT, 'ledger locked'); END");

  auto done = clear_all_data(q.db());
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message(), "ledger locked");
  // Everything is still there, whatever was removed before the failing statement, so the deletes
  // share one transaction. The lifetime count is restored with them.
  EXPECT_EQ(q.count("hands"), 1);
  EXPECT_EQ(q.count("hand_players"), 1);
  EXPECT_EQ(q.count("tournaments"), 1);
  EXPECT_EQ(q.value<std::int64_t>("SELECT hands_count FROM lifetime_stats"), 1);
}

}  // namespace
}  // namespace chiplore::db
