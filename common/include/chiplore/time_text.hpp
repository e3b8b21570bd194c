// Times as the stored records write them, and the US Eastern wall-clock
// times of the poker client's files.
//
//   format_rfc3339(instant);                  // "2026-12-16T08:05:01.250+00:00"
//   eastern_to_utc("2024/01/15 18:30:00");    // "2024-01-15T23:30:00+00:00"
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace chiplore {

// RFC 3339 in UTC with the offset "+00:00" (never "Z"); the fraction has 3,
// 6 or 9 digits, the fewest that hold it exactly, and is left out when zero.
std::string format_rfc3339(std::chrono::sys_time<std::chrono::nanoseconds> instant);

// The whole text as "%Y/%m/%d %H:%M:%S" (a year of up to four digits, the
// other fields of one or two, one or more white-space characters between
// date and time) read as wall-clock time in America/New_York, written with
// format_rfc3339. None when the date or time does not exist, or names no
// single instant (the spring gap, the autumn repeated hour).
std::optional<std::string> eastern_to_utc(std::string_view wall_clock);

}  // namespace chiplore
