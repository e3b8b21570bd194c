#include "db/accounting.hpp"

#include <gtest/gtest.h>

#include <date/tz.h>

#include "db/config_store.hpp"
#include "support/temp_dir.hpp"

namespace chiplore::db {
namespace {

TEST(Accounting, DayOfAnInstantInAZoneWithTheBoundaryHour) {
  struct Case {
    const char* instant;
    const char* zone;
    int hour;
    std::optional<std::string> day;
  };
  const Case cases[] = {
      {"2025-03-02T06:30:00Z", "America/New_York", 3, "2025-03-01"},
      {"2025-07-04T02:00:00", "America/New_York", 0, "2025-07-03"},  // no offset: read as UTC
      {"2025-07-04T01:00:00+02:00", "America/New_York", 3, "2025-07-03"},
      {"2025-07-04 01:00:00+02:00", "America/New_York", 3, "2025-07-03"},  // a space with an offset
      {"2025-07-04t23:59:59.999999999z", "UTC", 0, "2025-07-04"},
      {"2025-07-04T23:59:59-00:30", "UTC", 0, "2025-07-05"},
      {"2025-07-04T10:00:00Z", "UTC", 0, "2025-07-04"},
      {"2025-07-04T02:59:59Z", "UTC", 3, "2025-07-03"},  // just before the boundary
      {"2025-07-04T03:00:00Z", "UTC", 3, "2025-07-04"},  // on it
      {"2025-07-04T12:00:00Z", "UTC", 24, "2025-07-03"},  // hours beyond a day are used unchanged
      {"2025-07-04T12:00:00Z", "Asia/Tokyo", 0, "2025-07-04"},
      {"2025-07-04T16:00:00Z", "Asia/Tokyo", 0, "2025-07-05"},
      {"2025-7-4T2:0:0", "UTC", 0, "2025-07-04"},
      // Spring forward in New York, 2025-03-09 02:00 EST: 07:30 UTC (03:30 EDT)
      // moved back three hours is 04:30 UTC, 23:30 EST on the 8th (the wall
      // clock would say the 9th).
      {"2025-03-09T07:30:00Z", "America/New_York", 3, "2025-03-08"},
      {"2025-03-09T08:30:00Z", "America/New_York", 3, "2025-03-09"},
      // Fall back, 2025-11-02 02:00 EDT: 07:30 UTC is 02:30 EST, moved back three
      // hours 04:30 UTC, 00:30 EDT on the 2nd (the wall clock would say the 1st);
      // 06:30 UTC moved back is 23:30 EDT on the 1st.
      {"2025-11-02T07:30:00Z", "America/New_York", 3, "2025-11-02"},
      {"2025-11-02T06:30:00Z", "America/New_York", 3, "2025-11-01"},
      // Far from 1970: beyond what nanoseconds since the epoch can hold.
      {"3025-07-04T02:00:00Z", "UTC", 3, "3025-07-03"},
      {"9999-12-31T23:59:59.5+00:00", "UTC", 0, "9999-12-31"},
      {"1500-03-01T01:00:00Z", "UTC", 3, "1500-02-28"},
      {"2025-07-04 02:00:00", "UTC", 0, std::nullopt},       // a space without offset
      {"2025-07-04T02:00:00.5", "UTC", 0, std::nullopt},     // a fraction without offset
      {"2025-07-04T02:00", "UTC", 0, std::nullopt},          // no seconds
      {" 2025-07-04T02:00:00Z", "UTC", 0, std::nullopt},     // not trimmed
      {"2025-02-30T02:00:00Z", "UTC", 0, std::nullopt},
      {"2025-07-04T02:00:00+2:00", "UTC", 0, std::nullopt},
      {"", "UTC", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(accounting_date_for(c.instant, date::locate_zone(c.zone), static_cast<std::uint8_t>(c.hour)), c.day)
        << c.instant << " in " << c.zone;
  }
}

TEST(Accounting, UnknownZoneNamesMeanNewYork) {
  for (const char* name : {"america/new_york", "Mars/Olympus", "", "localtime", "../Etc/UTC", "posix/Etc/UTC"}) {
    EXPECT_EQ(zone_or_default(name)->name(), "America/New_York") << name;
  }
  EXPECT_EQ(zone_or_default("US/Eastern")->name(), "US/Eastern");  // a link name is accepted
}

class Recompute : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_database(dir_ / "chiplore.sqlite3");
    ASSERT_TRUE(opened) << opened.error().chain();
    db_.emplace(std::move(*opened));
  }
  void add(const char* id, std::optional<std::string> end, std::optional<std::string> start,
           std::optional<std::string> played, std::optional<std::string> day) {
    auto guard = lock_connection(*db_);
    ASSERT_TRUE(guard->execute(
        "INSERT INTO tournaments (tournament_id, name, end_time, start_time, last_played_at, accounting_date,"
        " updated_at) VALUES (?1, 'T', ?2, ?3, ?4, ?5, 'now')",
        id, end, start, played, day));
  }
  std::optional<std::string> day_of(const char* id) {
    auto guard = lock_connection(*db_);
    return guard->query_value<std::optional<std::string>>(
                    "SELECT accounting_date FROM tournaments WHERE tournament_id = ?1", id)
        .value()
        .value();
  }
  testing::TempDir dir_;
  std::optional<Database> db_;
};

TEST_F(Recompute, UsesTheFirstPresentInstantAndTheStoredSettings) {
  models::AppConfig config = models::default_app_config();
  config.timezone = "Asia/Tokyo";
  config.day_boundary_hour = 0;
  ASSERT_TRUE(save_config_row(*db_, config));

  add("end", "2025-07-04T16:00:00Z", "2025-07-01T00:00:00Z", std::nullopt, std::nullopt);
  add("start", std::nullopt, "2025-07-04T14:00:00Z", "2025-07-09T00:00:00Z", std::nullopt);
  add("played", std::nullopt, std::nullopt, "2025-07-04T10:00:00Z", std::nullopt);
  add("unreadable", "soon", "2025-07-04T10:00:00Z", std::nullopt, "2020-01-01");
  add("none", std::nullopt, std::nullopt, std::nullopt, "2020-01-01");

  auto count = recompute_all_accounting_dates(*db_);
  ASSERT_TRUE(count) << count.error().message();
  EXPECT_EQ(*count, 5u);
  EXPECT_EQ(day_of("end"), "2025-07-05");
  EXPECT_EQ(day_of("start"), "2025-07-04");
  EXPECT_EQ(day_of("played"), "2025-07-04");
  EXPECT_EQ(day_of("unreadable"), std::nullopt);  // the next column is not tried
  EXPECT_EQ(day_of("none"), std::nullopt);        // an old day is erased
}

TEST_F(Recompute, OnlyMissingTouchesRowsWithoutADay) {
  add("kept", "2025-07-04T16:00:00Z", std::nullopt, std::nullopt, "1999-12-31");
  add("filled", "2025-07-04T16:00:00Z", std::nullopt, std::nullopt, std::nullopt);
  auto guard = lock_connection(*db_);
  EXPECT_EQ(recompute_accounting_dates(guard->connection(), true).value(), 1u);
  EXPECT_EQ(recompute_accounting_dates(guard->connection(), true).value(), 0u);
  EXPECT_FALSE(guard->connection().in_transaction());
}

TEST_F(Recompute, AFailingUpdateRollsBackEveryRow) {
  add("a", "2025-07-04T16:00:00Z", std::nullopt, std::nullopt, std::nullopt);
  add("b", "2025-07-05T16:00:00Z", std::nullopt, std::nullopt, std::nullopt);
  {
    auto guard = lock_connection(*db_);
    ASSERT_TRUE(guard->execute_batch(
        "CREATE TRIGGER refuse_b BEFORE UPDATE OF accounting_date ON tournaments WHEN NEW.tournament_id = 'b'"
        " BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  }
  auto count = recompute_all_accounting_dates(*db_);
  ASSERT_FALSE(count);
  EXPECT_EQ(count.error().message(), "refused");
  EXPECT_EQ(day_of("a"), std::nullopt);
}

}  // namespace
}  // namespace chiplore::db
