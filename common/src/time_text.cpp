/*
 * Turns US Eastern wall-clock text into RFC 3339 text in UTC. eastern_to_utc reads the fields,
 * finds the zone's offset in a period remembered per thread or else in the time-zone database, and
 * passes the instant to format_rfc3339. Malformed text, impossible dates and local times that a
 * clock change skips or repeats give nullopt.
 */
#include "chiplore/time_text.hpp"

#include "chiplore/white_space.hpp"

#include <date/tz.h>
#include <fmt/format.h>

#include <exception>

namespace chiplore {
namespace {

const date::time_zone* eastern_zone() {
  // Looked up once per process, and a failure is remembered just the same.
  static const date::time_zone* const zone = []() -> const date::time_zone* {
    try {
      return date::locate_zone("America/New_York");
    } catch (const std::exception&) {
      return nullptr;  // no time-zone database: the times stay unknown
    }
  }();
  return zone;
}

}  // namespace

std::string format_rfc3339(std::chrono::sys_time<std::chrono::nanoseconds> instant) {
  // Rounding down keeps the time of day from being negative before 1970: one nanosecond before the
  // epoch is 23:59:59.999999999 on 1969-12-31.
  const auto day = std::chrono::floor<std::chrono::days>(instant);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{instant - day};
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                time.hours().count(), time.minutes().count(), time.seconds().count());
  const long long nanos = time.subseconds().count();
  // Uses the fewest of 0, 3, 6 or 9 digits that lose nothing: 250'000 ns gives ".000250".
  if (nanos != 0) {
    if (nanos % 1'000'000 == 0) {
      out += fmt::format(".{:03}", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
      out += fmt::format(".{:06}", nanos / 1'000);
    } else {
      out += fmt::format(".{:09}", nanos);
    }
  }
  out += "+00:00";
  return out;
}

std::optional<std::string> eastern_to_utc(std::string_view s) {
  std::size_t i = 0;
  // Takes one to max_digits digits, so "2024/1/2 3:04:05" is read too; the limit also keeps out
  // from overflowing.
  auto number = [&](std::size_t max_digits, int& out) {
    const std::size_t start = i;
    out = 0;
    while (i < s.size() && i - start < max_digits && s[i] >= '0' && s[i] <= '9') out = out * 10 + (s[i++] - '0');
    return i > start;
  };
  auto literal = [&](char c) { return i < s.size() && s[i] == c ? (++i, true) : false; };
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  if (!number(4, y) || !literal('/') || !number(2, mo) || !literal('/') || !number(2, d)) return std::nullopt;
  const std::size_t date_end = i;
  while (const std::size_t n = unicode::white_space_at(s, i)) i += n;
  if (i == date_end) return std::nullopt;
  // The last test refuses anything after the seconds, white space included.
  if (!number(2, h) || !literal(':') || !number(2, mi) || !literal(':') || !number(2, se) || i != s.size()) {
    return std::nullopt;
  }
  const date::year_month_day ymd{date::year{y}, date::month{static_cast<unsigned>(mo)},
                                 date::day{static_cast<unsigned>(d)}};
  // ok() checks the day against its month and leap years; a leap second, 60, is refused.
  if (!ymd.ok() || h > 23 || mi > 59 || se > 59) return std::nullopt;
  const auto local = date::local_days{ymd} + std::chrono::hours{h} + std::chrono::minutes{mi} +
                     std::chrono::seconds{se};
  // Most times of one file fall well inside one offset period of the zone;
  // the last period found answers them without asking the zone table again.
  struct Period {
    date::sys_seconds begin, end;
    std::chrono::seconds offset{0};
    bool known = false;
  };
  thread_local Period period;
  // The wall-clock reading taken as if it were UTC. Subtracting the offset gives the instant:
  // 12:00 at -5 hours is 17:00 UTC.
  const auto naive = date::sys_seconds{local.time_since_epoch()};
  std::optional<date::sys_seconds> utc;
  // Three hours from either end of the period is beyond any clock change of
  // the zone, so the wall-clock time occurs exactly once.
  constexpr std::chrono::hours kMargin{3};
  if (period.known && naive - period.offset >= period.begin + kMargin && naive - period.offset < period.end - kMargin) {
    utc = naive - period.offset;
  } else {
    const date::time_zone* zone = eastern_zone();
    if (zone == nullptr) return std::nullopt;
    const date::local_info info = zone->get_info(local);
    // A skipped or repeated time has no single instant; the remembered period stays as it was.
    if (info.result != date::local_info::unique) return std::nullopt;
    period = {info.first.begin, info.first.end, info.first.offset, true};
    utc = naive - info.first.offset;
  }
  return format_rfc3339(*utc);
}

}  // namespace chiplore
