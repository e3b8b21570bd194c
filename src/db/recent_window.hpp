// The recent lists' window: an entry is recent when the date of its
// last-hand time, else end time, else start time (the time text's first
// ten bytes) lies less than 3 days from today's UTC date, before or after it.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "models/tournament_row.hpp"

namespace chiplore::db {

// An entry of the given status in the window around `today`.
bool is_recent_live(std::chrono::sys_days today, const models::TournamentRow& row);
bool is_recent_finish(std::chrono::sys_days today, const models::TournamentRow& row);

// The first ten bytes of a time text, when that cut ends on a character boundary.
std::optional<std::string_view> ten_byte_prefix(std::string_view text) noexcept;

// The window of one build, for testing many rows against one day. Most
// reference times begin with a date written "YYYY-MM-DD"; such a date is in
// the window exactly when its text is that of one of the five days, so
// those rows compare ten bytes instead of reading a date. Other texts are
// read as is_recent_live and is_recent_finish read them.
class RecentWindow {
 public:
  explicit RecentWindow(std::chrono::sys_days today);

  bool contains(const models::TournamentRow& row, std::string_view status) const;

 private:
  std::chrono::sys_days today_;
  std::vector<std::array<char, 10>> dates_;
};

}  // namespace chiplore::db
