/*
 * Checks the three queries that read stored hands: the searchable list, the chip history of a
 * tournament and the EV timeline. Each test fills a QueryDb with hands and compares the ids, order
 * and fields that come back. The list runs newest first. The other two pick the newest hands up to
 * the limit but return them oldest first, and they leave out hands without a played_at, which the
 * list places by import time.
 */
#include "db/hand_queries.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/query_fixture.hpp"

namespace chiplore::db {
namespace {

using testing::HandFields;
using testing::QueryDb;

// Keeps the order of the rows, so comparing the result checks sorting and selection together.
template <class Row>
std::vector<std::string> ids(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.hand_id);
  return out;
}

// Four hands whose order, newest first, is 1503, 1002, 1001, 1004. Fields not named in SetUp take
// the defaults of HandFields, and some expectations rest on those.
class HandsListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q.hand({.hand_id = "1001", .tournament_id = "T1", .played_at = "2025-05-01T10:00:00Z", .hero_name = "HERO",
            .winners = "villain"});
    q.hand({.hand_id = "1002", .tournament_id = "T2", .played_at = "2025-05-02T10:00:00Z", .hero_name = "kkmaster"});
    // No played_at: placed by its import time, which sorts after every played_at.
    q.hand({.hand_id = "1503", .tournament_id = "T3", .played_at = std::nullopt, .hero_name = std::nullopt,
            .winners = "x50y", .was_all_in = 2, .imported_at = "2099-01-01T00:00:00+00:00"});
    // Table and source path are not searched.
    q.hand({.hand_id = "1004", .tournament_id = "T4", .played_at = "2025-04-30T10:00:00Z", .was_all_in = 1,
            .table_id = "KK table", .source_path = "KK.txt"});
  }
  QueryDb q;
};

TEST_F(HandsListTest, SearchesFourColumnsWithLikeSemantics) {
  struct Case {
    std::optional<std::string> search;
    std::vector<std::string> expected;
  };
  // For 1_0_, each id has a 1, some character, a 0 and another character: 1001, 1002, 1503 and
  // 1004 all fit. hero finds 1004 as well, through the default hero name, since that hand sets
  // none.
  const std::vector<Case> cases = {
      {std::nullopt, {"1503", "1002", "1001", "1004"}},
      {" \t\u00a0 ", {"1503", "1002", "1001", "1004"}},  // blank after trimming: no condition
      {"  KK ", {"1002"}},                               // ASCII case ignored, trimmed
      {"hero", {"1001", "1004"}},
      {"50%", {"1503"}},        // % stays a wildcard
      {"1_0_", {"1503", "1002", "1001", "1004"}},  // _ matches one character
      {"T3", {"1503"}},
      {"nobody", {}},
  };
  for (const Case& c : cases) {
    auto rows = list_hands(q.db(), 500, c.search);
    ASSERT_TRUE(rows) << rows.error().message();
    EXPECT_EQ(ids(*rows), c.expected) << (c.search ? *c.search : "<none>");
  }
  // The limit cuts after sorting, so the two newest remain.
  auto two = list_hands(q.db(), 2, std::nullopt);
  ASSERT_TRUE(two);
  EXPECT_EQ(ids(*two), (std::vector<std::string>{"1503", "1002"}));
}

TEST_F(HandsListTest, ReadsEveryFieldAndOnlyOneMeansAllIn) {
  // Each of the four ids contains a 1, so this search returns the full set and the indexes below
  // follow the list order: 0 is 1503, 3 is 1004.
  auto rows = list_hands(q.db(), 10, std::string("1"));
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 4u);
  const models::HandRow& placed_by_import = (*rows)[0];
  EXPECT_FALSE(placed_by_import.was_all_in);  // stored 2
  EXPECT_FALSE(placed_by_import.hero_name.has_value());
  EXPECT_FALSE(placed_by_import.played_at.has_value());
  const models::HandRow& last = (*rows)[3];
  EXPECT_TRUE(last.was_all_in);
  EXPECT_EQ(last.table_id, "KK table");
  EXPECT_EQ(last.source_path, "KK.txt");
  // This and stack_bb are fixture defaults; SetUp does not set them for 1004.
  EXPECT_EQ(last.ending_stack, 1000.0);
  EXPECT_EQ(last.stack_bb, 50.0);
}

TEST_F(HandsListTest, AValueOfTheWrongTypeFailsTheWholeList) {
  // SQLite stores text in a numeric column when it cannot convert it. The value is then refused on
  // reading, and one such row out of four is enough to fail the call instead of being skipped.
  q.exec("UPDATE hands SET initial_stack = 'lots' WHERE hand_id = '1002'");
  auto rows = list_hands(q.db(), 10, std::nullopt);
  ASSERT_FALSE(rows);
  // The connection is usable afterwards: the lock was released.
  EXPECT_TRUE(chip_history(q.db(), "T1", 10));
}

TEST(ChipHistoryTest, NewestTimedHandsOfTheTournamentInTimeOrder) {
  QueryDb q;
  // Inserted as 3, 1, 2, so insertion order cannot pass for time order.
  q.hand({.hand_id = "3", .tournament_id = "T", .played_at = "2025-05-01T10:03:00Z", .ending_stack = 900, .stack_bb = 45});
  q.hand({.hand_id = "1", .tournament_id = "T", .played_at = "2025-05-01T10:01:00Z", .ending_stack = 1500, .stack_bb = 75});
  q.hand({.hand_id = "2", .tournament_id = "T", .played_at = "2025-05-01T10:02:00Z", .ending_stack = 1200, .stack_bb = 60});
  q.hand({.hand_id = "9", .tournament_id = "T", .played_at = std::nullopt});
  q.hand({.hand_id = "8", .tournament_id = "Other", .played_at = "2025-05-01T10:00:00Z"});

  auto all = chip_history(q.db(), "T", 1000);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ((*all)[0], (models::ChipPoint{"2025-05-01T10:01:00Z", 1500, 75, "1"}));
  // Hands 2 and 3 are the newest two. Taking the first two in time order would give 1 and 2.
  auto last_two = chip_history(q.db(), "T", 2);
  ASSERT_TRUE(last_two);
  ASSERT_EQ(last_two->size(), 2u);
  EXPECT_EQ((*last_two)[0].hand_id, "2");
  EXPECT_EQ((*last_two)[1].hand_id, "3");
  // A tournament without hands is an empty list, not an error.
  auto unknown = chip_history(q.db(), "nope", 1000);
  ASSERT_TRUE(unknown);
  EXPECT_TRUE(unknown->empty());
}

TEST(ChipHistoryTest, ADeepRunEndsWithItsLastHand) {
  QueryDb q;
  // 1,200 hands, a minute apart; the page asks for 1,000 points.
  for (int i = 1; i <= 1200; ++i) {
    // Hand i gets the id 1000 + i and i minutes after midnight on 1 May: i = 61 is 01:01 and i =
    // 1200 is 20:00. The fixed-width text sorts in time order.
    q.hand({.hand_id = std::to_string(1000 + i), .tournament_id = "T",
            .played_at = fmt::format("2025-05-{:02}T{:02}:{:02}:00Z", 1 + i / 1440, i / 60 % 24, i % 60),
            .ending_stack = 1000.0 + i});
  }
  auto points = chip_history(q.db(), "T", 1000);
  ASSERT_TRUE(points);
  ASSERT_EQ(points->size(), 1000u);
  // The oldest 200 of the 1,200 hands are dropped, so the first point is i = 201 and the last is i
  // = 1200, with 1000 + 1200 = 2200 chips.
  EXPECT_EQ(points->front().hand_id, "1201");
  EXPECT_EQ(points->back().hand_id, "2200");
  EXPECT_EQ(points->back().chips, 2200.0);
  EXPECT_TRUE(std::is_sorted(points->begin(), points->end(),
                             [](const auto& a, const auto& b) { return a.t < b.t; }));
}

TEST(EvTimelineTest, NewestQualifyingHandsInTheWindowOldestFirst) {
  QueryDb q;
  q.hand({.hand_id = "a", .tournament_id = "T", .played_at = "2025-05-01T00:05:00Z", .net_bb = 1.0, .net_ev_bb = 2.0,
          .net_ev_chips = 40.0, .was_all_in = 1});
  q.hand({.hand_id = "b", .tournament_id = "T", .played_at = "2025-05-15T12:00:00Z", .net_bb = -3.0, .net_ev_bb = 0.5});
  q.hand({.hand_id = "c", .tournament_id = "T", .played_at = "2025-05-31T10:00:00Z", .net_bb = 2.0, .net_ev_bb = 1.0});
  // This hand lacks net_ev_bb and the next one lacks played_at; either gap keeps a hand out of the
  // timeline, whatever the limit.
  q.hand({.hand_id = "no-ev", .tournament_id = "T", .played_at = "2025-05-20T00:00:00Z", .net_bb = 2.0});
  q.hand({.hand_id = "untimed", .tournament_id = "T", .played_at = std::nullopt, .net_bb = 2.0, .net_ev_bb = 1.0});

  struct Case {
    std::int64_t limit;
    std::optional<std::string> start, end;
    std::vector<std::string> expected;
  };
  // Limits below 1 act as 1, and one above the number of hands returns what there is. A start date
  // takes in its own day: a, played at 00:05 on 1 May, is inside a window that starts on
  // 2025-05-01.
  const std::vector<Case> cases = {
      {10000, std::nullopt, std::nullopt, {"a", "b", "c"}},
      {2, std::nullopt, std::nullopt, {"b", "c"}},
      {0, std::nullopt, std::nullopt, {"c"}},        // at least one
      {-5, std::nullopt, std::nullopt, {"c"}},
      {70000, std::nullopt, std::nullopt, {"a", "b", "c"}},
      {10000, "2025-05-01", "2025-05-31", {"a", "b"}},  // a bare end date leaves that day out
      {10000, "2025-05-02", std::nullopt, {"b", "c"}},
  };
  for (const Case& c : cases) {
    auto points = ev_timeline(q.db(), c.limit, c.start, c.end);
    ASSERT_TRUE(points) << points.error().message();
    std::vector<std::string> got;
    for (const auto& p : *points) got.push_back(p.hand_id);
    EXPECT_EQ(got, c.expected) << "limit " << c.limit;
  }
  // The window applies before the limit. Taking the newest hand first would pick c, which lies
  // outside the window, and leave nothing.
  auto points = ev_timeline(q.db(), 1, std::nullopt, "2025-05-02");
  ASSERT_TRUE(points);
  ASSERT_EQ(points->size(), 1u);
  EXPECT_EQ((*points)[0], (models::EvPoint{"2025-05-01T00:05:00Z", "a", "T", 1.0, 2.0, 0.0, 40.0, true}));
}

}  // namespace
}  // namespace chiplore::db
