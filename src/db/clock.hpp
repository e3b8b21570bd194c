// Current-time texts. The program never uses the machine's zone: every
// time stamp it writes is UTC.
//
//   row.at = now_rfc3339();            // "2026-12-16T08:05:01.250+00:00"
//   auto copy = fmt::format("{}.pre-migration-{}.bak", path, now_file_stamp());
#pragma once

#include <chrono>
#include <string>

#include "chiplore/time_text.hpp"

namespace chiplore::db {

using Instant = std::chrono::sys_time<std::chrono::nanoseconds>;

using chiplore::format_rfc3339;
std::string now_rfc3339();

// "%Y%m%d-%H%M%S" in UTC, for file names.
std::string format_file_stamp(Instant instant);
std::string now_file_stamp();

}  // namespace chiplore::db
