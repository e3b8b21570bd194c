/*
 * Reads a fixed-form US Eastern date and time from left to right and converts it to UTC text. The
 * small readers each take their part off the front of the same string view, so the order of the
 * calls is the format, and the first part that does not fit ends the call without a value. Only a
 * text read to its end, with its fields in range, reaches the time-zone lookup.
 */
#include "eastern_time.hpp"

#include <chrono>
#include <exception>

#include <date/date.h>
#include <date/tz.h>
#include <fmt/format.h>

#include "text.hpp"

namespace chiplore::tsum {
namespace {

// Reads exactly `count` (or, with `max_count`, one to max_count) ASCII digits.
std::optional<int> digits(std::string_view& s, std::size_t count, std::size_t max_count = 0) {
  if (max_count == 0) max_count = count;
  std::size_t n = 0;
  int value = 0;
  while (n < max_count && n < s.size() && s[n] >= '0' && s[n] <= '9') {
    value = value * 10 + (s[n] - '0');
    ++n;
  }
  // The view moves on only on success, so a failed read takes nothing off it.
  if (n < count) return std::nullopt;
  s.remove_prefix(n);
  return value;
}

bool literal(std::string_view& s, char c) {
  if (!s.starts_with(c)) return false;
  s.remove_prefix(1);
  return true;
}

const date::time_zone* eastern_zone() {
  // Looked up once per process, on first use; a failed lookup is kept as well.
  static const date::time_zone* zone = []() -> const date::time_zone* {
    try {
      return date::locate_zone("America/New_York");
    } catch (const std::exception&) {
      return nullptr;  // no time-zone database: times stay unknown
    }
  }();
  return zone;
}

}  // namespace

std::optional<std::string> eastern_to_utc(std::string_view s) {
  const auto year = digits(s, 4);
  if (!year || !literal(s, '/')) return std::nullopt;
  const auto month = digits(s, 2);
  if (!month || !literal(s, '/')) return std::nullopt;
  const auto day = digits(s, 2);
  if (!day) return std::nullopt;
  const std::string_view after_date = s;
  s = text::trim_start(s);
  if (s.size() == after_date.size()) return std::nullopt;  // white space required
  const auto hour = digits(s, 1, 2);
  if (!hour || !literal(s, ':')) return std::nullopt;
  const auto minute = digits(s, 2);
  if (!minute || !literal(s, ':')) return std::nullopt;
  const auto second = digits(s, 2);
  if (!second || !s.empty()) return std::nullopt;
  if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;

  const date::year_month_day ymd{date::year{*year}, date::month{static_cast<unsigned>(*month)},
                                 date::day{static_cast<unsigned>(*day)}};
  // Two digits can also spell month 13 or 2023/02/29.
  if (!ymd.ok()) return std::nullopt;
  const auto local = date::local_days{ymd} + std::chrono::hours{*hour} + std::chrono::minutes{*minute} +
                     std::chrono::seconds{*second};

  const date::time_zone* zone = eastern_zone();
  if (zone == nullptr) return std::nullopt;
  const date::local_info info = zone->get_info(local);
  // On 2024/03/10 the time 02:30 does not exist, and on 2024/11/03 01:30 comes twice, so neither
  // has one offset.
  if (info.result != date::local_info::unique) return std::nullopt;
  // The offset is local time minus UTC: -5 h in January, so 18:30 becomes 23:30.
  const date::sys_seconds utc{local.time_since_epoch() - info.first.offset};
  return date::format("%Y-%m-%dT%H:%M:%S+00:00", utc);
}

}  // namespace chiplore::tsum
