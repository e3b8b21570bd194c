/*
 * Reads the system clock and turns instants into text, either RFC 3339 or a compact stamp that
 * sorts by time.
 */
#include "db/clock.hpp"

#include <fmt/format.h>

namespace chiplore::db {
namespace {

struct Parts {
  std::chrono::year_month_day date;
  std::chrono::hh_mm_ss<std::chrono::nanoseconds> time;
};

Parts split(Instant instant) {
  // Floor rounds towards the past, so an instant before 1970 still falls on its own day with a
  // time of day that is not negative.
  const auto day = std::chrono::floor<std::chrono::days>(instant);
  return {std::chrono::year_month_day(day), std::chrono::hh_mm_ss(instant - day)};
}

}  // namespace

std::string now_rfc3339() {
  return format_rfc3339(std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
}

std::string format_file_stamp(Instant instant) {
  const Parts p = split(instant);
  // The fraction of a second is dropped: 08:05:01.250 gives 080501.
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", static_cast<int>(p.date.year()),
                     static_cast<unsigned>(p.date.month()), static_cast<unsigned>(p.date.day()),
                     p.time.hours().count(), p.time.minutes().count(), p.time.seconds().count());
}

std::string now_file_stamp() {
  return format_file_stamp(
      std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
}

}  // namespace chiplore::db
