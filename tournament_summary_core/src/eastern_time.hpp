// Wall-clock times of the summaries, which are US Eastern time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace chiplore::tsum {

// "2024/01/15 18:30:00" (any white space between date and time, hour of one
// or two digits) as Eastern time, written as UTC RFC 3339 text
// "2024-01-15T23:30:00+00:00". Absent when the date or time does not exist,
// or when the local time falls in the spring gap or the autumn overlap.
std::optional<std::string> eastern_to_utc(std::string_view wall_clock);

}  // namespace chiplore::tsum
