/*
 * Checks two conversions: Eastern wall-clock text to a UTC timestamp, and a time point to RFC 3339
 * text. A local time that does not exist, or that occurs twice, gives no result rather than a
 * guess.
 */
#include "chiplore/time_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using chiplore::eastern_to_utc;
using chiplore::format_rfc3339;

TEST(TimeText, EasternWallClockTimesReadAsOneInstantOrNone) {
  struct Case {
    std::string text;
    std::optional<std::string> utc;
  };
  // The first two cases show both offsets: in January 18:30 is five hours behind UTC and gives
  // 23:30, in July 09:05 is four behind and gives 13:05.
  const Case cases[] = {
      {"2024/01/15 18:30:00", "2024-01-15T23:30:00+00:00"},
      {"2024/07/01 09:05:00", "2024-07-01T13:05:00+00:00"},
      {"2006/11/03 9:33:53", "2006-11-03T14:33:53+00:00"},   // a one-digit hour
      {"2024/01/15\t \u00a018:30:00", "2024-01-15T23:30:00+00:00"},  // any run of white space
      {"2024/01/1518:30:00", std::nullopt},                   // none at all
      {"2024/03/10 02:30:00", std::nullopt},                  // the spring gap
      {"2024/11/03 01:30:00", std::nullopt},                  // the autumn repeated hour
      {"2024/02/30 10:00:00", std::nullopt},
      {"2024/01/15 24:00:00", std::nullopt},
      {"2024/01/15 18:30:60", std::nullopt},
      {"2024/01/15 18:30", std::nullopt},
      {"2024/01/15 18:30:00 ET", std::nullopt},               // the whole text
  };
  for (const Case& c : cases) EXPECT_EQ(eastern_to_utc(c.text), c.utc) << c.text;
}

TEST(TimeText, Rfc3339WritesTheFewestFractionDigitsThatHoldTheInstant) {
  using namespace std::chrono;
  // Fractions come in groups of three digits: none for a whole second, then three, six or nine as
  // the instant needs.
  const sys_time<nanoseconds> at = sys_days{2026y / 12 / 16} + 8h + 5min + 1s;
  EXPECT_EQ(format_rfc3339(at), "2026-12-16T08:05:01+00:00");
  EXPECT_EQ(format_rfc3339(at + 250ms), "2026-12-16T08:05:01.250+00:00");
  EXPECT_EQ(format_rfc3339(at + 250us), "2026-12-16T08:05:01.000250+00:00");
  EXPECT_EQ(format_rfc3339(at + 7ns), "2026-12-16T08:05:01.000000007+00:00");
}
