// A time as the program stores it: "YYYY-MM-DDTHH:MM:SS+00:00".
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace chiplore::bench {

inline std::string utc_time(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S+00:00", &tm);
  return buf;
}

}  // namespace chiplore::bench
