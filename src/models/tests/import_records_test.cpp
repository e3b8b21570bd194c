/*
 * Checks how the import records travel to and from JSON and how two import summaries are added.
 * Written text is compared whole, so a renamed, moved or missing key fails the first test. The
 * reading tests give json::from_text both the object and the array form of a record, with texts
 * that must be read and texts that must be refused. The last test sends filled records through
 * writer and reader.
 */
#include <gtest/gtest.h>

#include "models/import_records.hpp"

using namespace chiplore;
using namespace chiplore::models;

TEST(ImportRecords, InitialProgressIsWrittenWithEveryKeyInOrder) {
  EXPECT_EQ(json::to_text(ImportProgress{}),
            R"({"running":false,"cancelled":false,"startedAt":null,"finishedAt":null,)"
            R"("filesTotal":0,"filesProcessed":0,"currentPath":null,)"
            R"("summary":{"filesSeen":0,"filesImported":0,"handsImported":0,"summariesImported":0,"errors":[]},)"
            R"("estimate":null})");
  ImportEstimate e{3, 2, 1, 1, 1, 4096, 1, {"x does not exist"}};
  EXPECT_EQ(json::to_text(e),
            R"({"filesSeen":3,"eligibleFiles":2,"handHistoryFiles":1,"tournamentSummaryFiles":1,)"
            R"("skippedByDate":1,"totalBytes":4096,"estimatedSeconds":1,"warnings":["x does not exist"]})");
  EXPECT_EQ(json::to_text(MaintenanceResult{"Database restored", std::nullopt}),
            R"({"message":"Database restored","path":null})");
}

TEST(ImportRecords, ImportOptionsReading) {
  struct Case {
    const char* text;
    bool ok;
    const char* error_part;
  };
  // The object form needs only `range` and skips a key it does not know, while the array form
  // needs its four places filled, null included. An end date before the start date is still read,
  // so later code cannot count on their order. A null `range` is a wrong type, not a missing
  // field.
  const Case cases[] = {
      {R"({"range":"all"})", true, ""},
      {R"(["all",null,null,null])", true, ""},
      {R"({"range":"custom","startDate":"2024-05-10","endDate":"2024-05-01","extra":[1]})", true, ""},
      {R"({})", false, "missing field `range`"},
      {R"({"range":null})", false, "invalid type"},
      {R"(["all",null,null])", false, "struct ImportOptions with 4 elements"},
      {R"(["all",null,null,null,null])", false, "invalid length 5, expected fewer elements in array"},
      {R"({"range":"7d","days":7.5})", false, "invalid type"},
      {R"("all")", false, "struct ImportOptions"},
  };
  for (const auto& c : cases) {
    auto r = json::from_text<ImportOptions>(c.text);
    EXPECT_EQ(r.has_value(), c.ok) << c.text;
    if (!r) {
      EXPECT_NE(r.error().message().find(c.error_part), std::string::npos) << r.error().message();
    }
  }
  auto only_range = json::from_text<ImportOptions>(R"({"range":"all"})");
  EXPECT_EQ(*only_range, (ImportOptions{"all", std::nullopt, std::nullopt, std::nullopt}));
}

TEST(ImportRecords, TournamentAdjustmentReading) {
  const std::string full =
      R"({"tournamentId":"77","entryNumber":2,"name":"Sunday","gameType":null,"tournamentType":"PKO",)"
      R"("status":"Finished","buyIn":10,"fee":1.0,"bountyBuyIn":0,"currency":"USD","totalPlayers":null,)"
      R"("finishPosition":3,"prizeAmount":12.5,"bountiesWon":0,"bountyCount":0,"startTime":null})";
  // endTime is absent from this text and reads as empty, and buyIn, written as the integer 10,
  // still fills a floating-point field.
  auto a = json::from_text<TournamentAdjustment>(full);
  ASSERT_TRUE(a) << a.error().message();
  EXPECT_EQ(a->entry_number, 2);
  EXPECT_EQ(a->buy_in, 10.0);
  EXPECT_EQ(a->finish_position, 3);
  EXPECT_FALSE(a->end_time);
  // Round trip of the written form.
  auto again = json::from_text<TournamentAdjustment>(json::to_text(*a));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *a);

  // Each variant changes one place of a valid text, so a refusal comes from that place. `from`
  // must occur in `full`: otherwise find gives npos and replace throws std::out_of_range.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = full;
    t.replace(t.find(from), from.size(), to);
    return json::from_text<TournamentAdjustment>(t);
  };
  // An integer field takes neither 2.0 nor a quoted number.
  EXPECT_FALSE(replaced(R"("entryNumber":2)", R"("entryNumber":2.0)"));
  EXPECT_FALSE(replaced(R"("entryNumber":2)", R"("entryNumber":"2")"));
  // One above the largest signed 64-bit value: refused rather than wrapped or rounded.
  EXPECT_FALSE(replaced(R"("entryNumber":2)", R"("entryNumber":9223372036854775808)"));
  EXPECT_EQ(replaced(R"("entryNumber":2)", R"("entryNumber":-1)")->entry_number, -1);
  // The comma goes with the key, so the text stays valid JSON and only the missing field can be
  // the cause.
  auto missing = replaced(R"(,"bountyCount":0)", "");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message().find("bountyCount"), std::string::npos);
  // A key given twice is refused instead of letting the last value win.
  EXPECT_FALSE(replaced(R"("fee":1.0)", R"("fee":1.0,"fee":2.0)"));

  // The array form: all seventeen values, no more.
  const std::string values = R"("77",2,"Sunday",null,"PKO","Finished",10,1.0,0,"USD",null,3,12.5,0,0,null,null)";
  EXPECT_TRUE(json::from_text<TournamentAdjustment>("[" + values + "]"));
  auto longer = json::from_text<TournamentAdjustment>("[" + values + ",1]");
  ASSERT_FALSE(longer);
  EXPECT_NE(longer.error().message().find("invalid length 18, expected fewer elements in array"), std::string::npos)
      << longer.error().message();
}

TEST(ImportRecords, MergeAddsCountersAndAppendsErrors) {
  ImportSummary total{2, 1, 30, 4, {"b"}};
  // 30 + 12 gives 42 hands, and the new error goes after the old one: the list keeps the order of
  // arrival and is not sorted.
  merge_import_summary(total, ImportSummary{1, 1, 12, 0, {"a"}});
  EXPECT_EQ(total, (ImportSummary{3, 2, 42, 4, {"b", "a"}}));
  // The counter is 32-bit and unsigned: 4294967295 + 2 passes 2^32 and leaves 1, with no stop at
  // the maximum.
  ImportSummary wrap{0xffffffffu, 0, 0, 0, {}};
  merge_import_summary(wrap, ImportSummary{2, 0, 0, 0, {}});
  EXPECT_EQ(wrap.files_seen, 1u);
}

// The reader and the writer of a record name their keys apart: a record with
// every field set to a value other than its default reads back equal only
// when both lists hold the same keys.
TEST(ImportRecords, RecordsReadBackWhatTheyWriteWithEveryFieldSet) {
  const ImportOptions options{"custom", 45, "2024-05-01", "2024-05-10"};
  EXPECT_EQ(json::from_text<ImportOptions>(json::to_text(options)).value(), options);

  const TournamentAdjustment adjustment{"77", 2, "Sunday", "Hold'em No Limit", "PKO", "Finished",
                                        10.0, 1.0, 5.0, "EUR", 900, 3, 12.5, 7.5, 2,
                                        "2024-05-01T18:00:00+00:00", "2024-05-01T22:00:00+00:00"};
  EXPECT_EQ(json::from_text<TournamentAdjustment>(json::to_text(adjustment)).value(), adjustment);
}
