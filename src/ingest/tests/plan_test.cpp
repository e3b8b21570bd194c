/*
 * Checks how an import is planned: settings are validated, a range word becomes a date window,
 * file names yield dates, and a scan of two folders yields a file list with an estimate. The rule
 * tests run through tables of cases against a fixed today, so the clock has no say in them. The
 * folder tests build real trees in a TempDir and set a modification time where a name holds no
 * date. The last test walks a tree that contains itself, behind a limit that turns an endless walk
 * into a test failure.
 */
#include <gtest/gtest.h>

#include <sys/time.h>

#include "ingest/plan.hpp"
#include "ingest/walk.hpp"
#include "testkit.hpp"

using namespace chiplore;
using namespace chiplore::ingest;
using std::chrono::sys_days;
namespace fs = std::filesystem;

namespace {

sys_days ymd(int y, unsigned m, unsigned d) {
  return sys_days{std::chrono::year_month_day{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}}};
}

void set_mtime(const fs::path& p, sys_days day) {
  // The extra 3600 seconds put the stamp at 01:00 UTC, inside the day and not on its first second.
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(day.time_since_epoch()).count() + 3600;
  const timeval times[2] = {{secs, 0}, {secs, 0}};
  // A failed ASSERT leaves only this helper; the calling test records the failure and goes on.
  ASSERT_EQ(::utimes(p.c_str(), times), 0);
}

// The values fill ImportOptions by position, so this order must stay that of its fields.
models::ImportOptions range(std::string word, std::optional<std::int64_t> days = std::nullopt,
                            std::optional<std::string> start = std::nullopt,
                            std::optional<std::string> end = std::nullopt) {
  return {std::move(word), days, std::move(start), std::move(end)};
}

}  // namespace

TEST(Plan, ValidationMessagesInOrder) {
  testkit::TempDir dir;
  const std::string hh = (dir / "hh").string(), ts = (dir / "ts").string();
  fs::create_directories(hh);
  fs::create_directories(ts);
  // Built by count, because the literal "\0" would convert to an empty string.
  const std::string nul(1, '\0');
  const std::string long_name = hh + "/" + std::string(5000, 'x');
  struct Case {
    std::string hero;
    std::optional<std::string> hh, ts;
    std::string message;
  };
  // Each row but the last has exactly one bad setting, so its message can come from that setting
  // alone. The row with 5000 x's also shows that a long path is cut to 200 bytes plus an ellipsis
  // in the message.
  const Case cases[] = {
      {" \t", hh, ts, "enter your PokerStars player name before processing files"},
      {"Hero", std::nullopt, ts, "choose a hand history directory"},
      {"Hero", "  ", ts, "choose a hand history directory"},
      {"Hero", hh + "-missing", ts, "hand history directory does not exist: " + hh + "-missing"},
      {"Hero", hh, "", "choose a tournament summary directory"},
      {"Hero", hh, ts + "x", "tournament summary directory does not exist: " + ts + "x"},
      // The system would see only the existing folder before the NUL.
      {"Hero", hh + nul + "/x", ts, "hand history directory does not exist: " + hh + nul + "/x"},
      {"Hero", hh, ts + nul, "tournament summary directory does not exist: " + ts + nul},
      {"Hero", long_name, ts, "hand history directory does not exist: " + long_name.substr(0, 200) + "\u2026"},
      {"Hero", hh, ts, ""},
  };
  for (const auto& c : cases) {
    models::AppConfig config;
    config.hero_name = c.hero;
    config.hand_history_dir = c.hh;
    config.tournament_summary_dir = c.ts;
    auto r = validate_import_config(config);
    // Success is mapped to an empty string, which is what the last row expects.
    EXPECT_EQ(r ? std::string() : r.error().message(), c.message);
  }
}

TEST(Plan, DateWindows) {
  const sys_days today = ymd(2024, 3, 31);
  struct Case {
    models::ImportOptions options;
    std::optional<std::pair<sys_days, sys_days>> window;
  };
  // Presets count back from today: 30 days before 31 March is 1 March, and "1y" is 365 days, which
  // gives 1 April 2023 because 29 February 2024 lies between. "custom" ignores the day count,
  // swaps reversed dates, and falls back to 1970 for a missing start and to today for a missing or
  // unreadable end. Other words rely on the day count, and without a positive one there is no
  // window.
  const Case cases[] = {
      {range("all"), std::nullopt},
      {range("30d"), std::pair{ymd(2024, 3, 1), today}},
      {range("90d"), std::pair{ymd(2024, 1, 1), today}},
      {range("1y"), std::pair{ymd(2023, 4, 1), today}},
      {range("custom", 3, "2024-05-10", "2024-05-01"), std::pair{ymd(2024, 5, 1), ymd(2024, 5, 10)}},
      {range("custom"), std::pair{ymd(1970, 1, 1), today}},
      {range("custom", std::nullopt, "2024-01-02", "soon"), std::pair{ymd(2024, 1, 2), today}},
      {range("7d", 7), std::pair{ymd(2024, 3, 24), today}},
      {range("7d"), std::nullopt},
      {range("7d", 0), std::nullopt},
      {range("7d", -3), std::nullopt},
      {range("ALL", 2), std::pair{ymd(2024, 3, 29), today}},  // words are case-sensitive
  };
  for (const auto& c : cases) {
    const auto w = import_window(c.options, today);
    ASSERT_EQ(w.has_value(), c.window.has_value()) << c.options.range;
    if (w) {
      EXPECT_EQ(w->start, c.window->first) << c.options.range;
      EXPECT_EQ(w->end, c.window->second) << c.options.range;
    }
  }
  // A day count beyond any calendar does not break the plan: everything old qualifies.
  const auto huge = import_window(range("x", std::numeric_limits<std::int64_t>::max()), today);
  ASSERT_TRUE(huge);
  // The exact start is left open; a subtraction that wrapped round could land in the future and
  // would fail here.
  EXPECT_LT(huge->start, ymd(1900, 1, 1));
}

TEST(Plan, DatesFromFileNamesAndEstimates) {
  struct Case {
    const char* name;
    std::optional<sys_days> date;
  };
  // A date takes eight characters, split 4, 2 and 2, and a sign may stand in for a leading digit:
  // 2024+1+5 gives 2024, +1 and +5. Month 13 only moves the search on, while a letter inside the
  // year ends it, even with a good date later in the name.
  const Case cases[] = {
      {"HH20240105 T123.txt", ymd(2024, 1, 5)},
      {"x 2024+1+5.txt", ymd(2024, 1, 5)},
      {"a 20241340 then 20240105.txt", ymd(2024, 1, 5)},  // not a real date: search goes on
      {"20a40105 then 20240105.txt", std::nullopt},       // not of the form: search ends
      {"T99.txt", std::nullopt},
      {"\u00e9\u00e920231231.txt", ymd(2023, 12, 31)},
  };
  for (const auto& c : cases) EXPECT_EQ(date_from_file_name(c.name), c.date) << c.name;

  // No work takes 0 seconds, a tiny import still takes 1, and a huge byte count stops at the
  // 32-bit maximum instead of wrapping.
  EXPECT_EQ(estimate_seconds(1000, 45'000'000), 55u);
  EXPECT_EQ(estimate_seconds(1, 100), 1u);
  EXPECT_EQ(estimate_seconds(0, 0), 0u);
  EXPECT_EQ(estimate_seconds(3, 0), 1u);
  EXPECT_EQ(estimate_seconds(1, std::numeric_limits<std::uint64_t>::max()), 0xffffffffu);
}

TEST(Plan, ScansBothFoldersInPathOrder) {
  testkit::TempDir dir;
  const fs::path hh = dir / "hh", ts = dir / "ts";
  testkit::write_text(hh / "b" / "HH20240301 T2.txt", "12345");
  testkit::write_text(hh / "a" / "deep" / "HH20240229 T1.txt", "x");  // before the window
  testkit::write_text(hh / "undated.TXT", "abc");
  testkit::write_text(hh / "notes.log", "x");
  // A name that is only a leading dot and letters has no extension for std::filesystem, so this
  // file is not counted.
  testkit::write_text(hh / ".txt", "x");
  testkit::write_text(ts / "TS20240330 T2.txt", "1234567");
  fs::create_symlink(ts / "TS20240330 T2.txt", hh / "link.txt");  // links are not followed
  // Without a date in its name the file is judged by its modification time. Left at the moment of
  // writing, that would fall outside the fixed March window.
  set_mtime(hh / "undated.TXT", ymd(2024, 3, 15));

  models::AppConfig config;
  config.hero_name = "Hero";
  config.hand_history_dir = hh.string();
  config.tournament_summary_dir = ts.string();
  auto plan = plan_import(config, range("30d"), ymd(2024, 3, 31));
  ASSERT_TRUE(plan);
  // Directory iteration has no set order, so this order has to come from the plan: "b" sorts
  // before "undated.TXT", and the summary folder follows.
  const std::vector<PlannedFile> expected{{hh / "b" / "HH20240301 T2.txt", ImportFileKind::HandHistory},
                                          {hh / "undated.TXT", ImportFileKind::HandHistory},
                                          {ts / "TS20240330 T2.txt", ImportFileKind::TournamentSummary}};
  EXPECT_EQ(plan->files, expected);
  // Four .txt files are found and three are eligible, two hand histories and one summary; one is
  // skipped by date. The eligible sizes add up to 5 + 3 + 7 = 15 bytes, estimated at 1 second. The
  // outer parentheses keep the macro from splitting the braces at their commas.
  EXPECT_EQ(plan->estimate, (models::ImportEstimate{4, 3, 2, 1, 1, 15, 1, {}}));

  // "all" looks at no date; one folder given for both plans every file twice.
  config.tournament_summary_dir = hh.string();
  plan = plan_import(config, range("all"), ymd(2024, 3, 31));
  ASSERT_TRUE(plan);
  // The folder holds three .txt files, the February one included, and each is planned once per
  // kind.
  EXPECT_EQ(plan->estimate.eligible_files, 6u);
  EXPECT_EQ(plan->estimate.skipped_by_date, 0u);
  EXPECT_EQ(plan->files[0].path, plan->files[1].path);
  EXPECT_EQ(plan->files[0].kind, ImportFileKind::HandHistory);
  EXPECT_EQ(plan->files[1].kind, ImportFileKind::TournamentSummary);

  // A folder that cannot be read is a warning, not a failure.
  std::vector<PlannedFile> files;
  models::ImportEstimate estimate;
  scan_import_directory(dir / "gone", ImportFileKind::HandHistory, std::nullopt, files, estimate);
  EXPECT_EQ(estimate.warnings, std::vector<std::string>{(dir / "gone").string() + " does not exist"});
}

// Walks `folder` and gives what it found; a walk that meets any file more
// often than `limit` times is taken for an endless one and stopped.
std::vector<fs::path> walk_at_most(const fs::path& folder, int limit) {
  std::vector<fs::path> seen;
  // A type of its own, so that only this stop is caught and other exceptions still reach the test.
  struct Endless {};
  try {
    for_each_txt_file(folder, [&](const fs::path& p) {
      seen.push_back(p);
      // The count covers all files together, so `limit` must be above the number of .txt files in
      // the tree.
      if (static_cast<int>(seen.size()) > limit) throw Endless{};
    });
  } catch (const Endless&) {
    ADD_FAILURE() << "the walk of " << folder << " does not end";
  }
  return seen;
}

TEST(Plan, NoFolderLayoutMakesTheWalkEndless) {
  testkit::TempDir dir;
  const fs::path hh = dir / "hh";
  testkit::write_text(hh / "HH1.txt", "x");
  fs::create_directories(hh / "sub");
  fs::create_directory_symlink(hh, hh / "sub" / "up");  // links are not followed
  fs::create_directories(hh / "again");
  const auto loop = testkit::Mount::bind(hh, hh / "again");  // the same folder below itself

  // Holds with or without the mount: unmounted, "again" is just an empty folder.
  EXPECT_EQ(walk_at_most(hh, 50), std::vector<fs::path>{hh / "HH1.txt"});
  // The part before a NUL names the folder, every entry below it the same folder again.
  EXPECT_TRUE(walk_at_most(hh.string() + std::string(1, '\0') + "x", 50).empty());
  // The skip comes last because it leaves the test, and the checks above are valid without a
  // mount.
  if (!loop.mounted()) GTEST_SKIP() << "no bind mount here (" << loop.why_not() << "); the link case ran";
}
