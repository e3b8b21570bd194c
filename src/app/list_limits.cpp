/*
 * Fills in a default for an absent request, then clamps two of the three limits: hands_limit gives
 * 1 for 0 and 5000 for 9000.
 */
#include "app/list_limits.hpp"

#include <algorithm>

namespace chiplore::app {

std::int64_t hands_limit(std::optional<std::int64_t> requested) {
  return std::clamp<std::int64_t>(requested.value_or(500), 1, 5000);
}

std::int64_t chip_history_limit(std::optional<std::int64_t> requested) {
  return std::clamp<std::int64_t>(requested.value_or(1000), 1, 10'000);
}

std::int64_t ev_timeline_limit(std::optional<std::int64_t> requested) { return requested.value_or(10'000); }

}  // namespace chiplore::app
