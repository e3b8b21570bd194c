/*
 * Checks that the UTC text forms of an instant are exact for fixed times and well formed for the
 * current time.
 */
#include "db/clock.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace chiplore::db {
namespace {

TEST(Clock, Rfc3339UsesTheZeroOffsetAndTheFewestFractionDigits) {
  using namespace std::chrono;
  const Instant base = sys_days(year(2026) / 12 / 16) + hours(8) + minutes(5) + seconds(1);
  struct Case {
    nanoseconds fraction;
    const char* text;
  };
  const Case cases[] = {
      {nanoseconds(0), "2026-12-16T08:05:01+00:00"},
      {milliseconds(250), "2026-12-16T08:05:01.250+00:00"},
      {microseconds(250001), "2026-12-16T08:05:01.250001+00:00"},
      {nanoseconds(1), "2026-12-16T08:05:01.000000001+00:00"},
      {nanoseconds(999'999'999), "2026-12-16T08:05:01.999999999+00:00"},
  };
  // The fraction takes 0, 3, 6 or 9 digits, the shortest that loses nothing: 250 ms prints .250,
  // while 1 ns needs all nine.
  for (const Case& c : cases) EXPECT_EQ(format_rfc3339(base + c.fraction), c.text);
  EXPECT_EQ(format_rfc3339(sys_days(year(1999) / 1 / 2) + nanoseconds(0)), "1999-01-02T00:00:00+00:00");
  // The file stamp drops the fraction instead of rounding: 01.999 s stays 01.
  EXPECT_EQ(format_file_stamp(base + milliseconds(999)), "20261216-080501");

  // The clock's value is unknown here, so just the shape is matched, with the same four fraction
  // widths.
  const std::regex now(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.(\d{3}|\d{6}|\d{9}))?\+00:00)");
  EXPECT_TRUE(std::regex_match(now_rfc3339(), now)) << now_rfc3339();
  EXPECT_TRUE(std::regex_match(now_file_stamp(), std::regex(R"(\d{8}-\d{6})")));
}

}  // namespace
}  // namespace chiplore::db
