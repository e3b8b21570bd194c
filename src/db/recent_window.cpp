/*
 * Tells whether a tournament row of a given status belongs to the days around `today`. is_recent
 * reads the reference time's date and measures its distance in days; RecentWindow writes out the
 * days' texts once and compares bytes, handing over to is_recent where a byte comparison cannot
 * decide. Both paths choose the reference time and cut its prefix the same way, so a change to one
 * must be made in the other.
 */
#include "db/recent_window.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace chiplore::db {
namespace {

constexpr int kRecentDays = 3;

// A "%Y-%m-%d" date: a year, then a month and a day of one or two digits.
std::optional<std::chrono::sys_days> parse_date(std::string_view text) noexcept {
  // Advances pos over the digits it takes and puts pos back when there are none. The result of
  // from_chars needs no check, since at most six digits reach it.
  auto number = [&](std::size_t& pos, std::size_t max_digits, bool signed_ok, long& out) {
    const std::size_t start = pos;
    bool negative = false;
    if (signed_ok && pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
      negative = text[pos] == '-';
      ++pos;
    }
    const std::size_t digits_start = pos;
    while (pos < text.size() && pos - digits_start < max_digits && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos == digits_start) {
      pos = start;
      return false;
    }
    long value = 0;
    std::from_chars(text.data() + digits_start, text.data() + pos, value);
    out = negative ? -value : value;
    return true;
  };
  std::size_t pos = 0;
  long y = 0, m = 0, d = 0;
  if (!number(pos, 6, true, y) || pos >= text.size() || text[pos++] != '-') return std::nullopt;
  if (!number(pos, 2, false, m) || pos >= text.size() || text[pos++] != '-') return std::nullopt;
  // The day must end the text: "2024-1-05T" reads as 2024, 1 and 05 but stops one byte short and
  // is refused.
  if (!number(pos, 2, false, d) || pos != text.size()) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year(static_cast<int>(y)),
                                        std::chrono::month(static_cast<unsigned>(m)),
                                        std::chrono::day(static_cast<unsigned>(d))};
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days(ymd);
}

bool is_recent(std::chrono::sys_days today, const models::TournamentRow& row, std::string_view status) {
  if (row.status != status) return false;
  const std::optional<std::string>* reference = nullptr;
  // The first time that is present decides alone: if its text holds no date the row is not recent,
  // and later candidates are not tried.
  for (const auto* candidate : {&row.last_played_at, &row.end_time, &row.start_time}) {
    if (candidate->has_value()) {
      reference = candidate;
      break;
    }
  }
  if (reference == nullptr) return false;
  const auto prefix = ten_byte_prefix(**reference);
  if (!prefix) return false;
  const auto date = parse_date(*prefix);
  if (!date) return false;
  return std::abs((*date - today).count()) < kRecentDays;
}

// Whether the ten bytes are a date written "YYYY-MM-DD".
bool plain_date(std::string_view text) noexcept {
  for (std::size_t i = 0; i < 10; ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? text[i] != '-' : (text[i] < '0' || text[i] > '9')) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string_view> ten_byte_prefix(std::string_view text) noexcept {
  if (text.size() < 10) return std::nullopt;
  // A byte of the form 10xxxxxx continues a UTF-8 character, so the cut would fall inside one.
  if (text.size() > 10 && (static_cast<unsigned char>(text[10]) & 0xC0) == 0x80) return std::nullopt;
  return text.substr(0, 10);
}

bool is_recent_live(std::chrono::sys_days today, const models::TournamentRow& row) {
  return is_recent(today, row, models::kStatusLive);
}

bool is_recent_finish(std::chrono::sys_days today, const models::TournamentRow& row) {
  return is_recent(today, row, models::kStatusFinished);
}

RecentWindow::RecentWindow(std::chrono::sys_days today) : today_(today) {
  // Offsets run from -2 to 2, the whole days nearer than 3: for 2024-03-01 that is 2024-02-28 to
  // 2024-03-03.
  for (int offset = -(kRecentDays - 1); offset < kRecentDays; ++offset) {
    const std::chrono::year_month_day ymd{today + std::chrono::days(offset)};
    const int y = static_cast<int>(ymd.year());
    // One such day drops the days already added as well, because contains takes a non-empty list
    // for the whole window.
    if (y < 0 || y > 9999) {
      dates_.clear();  // out of the four-digit years: every row is read in full
      return;
    }
    char text[16];  // wider than a date: the compiler cannot bound the month and day
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", y, static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    std::array<char, 10>& date = dates_.emplace_back();
    std::memcpy(date.data(), text, date.size());
  }
}

bool RecentWindow::contains(const models::TournamentRow& row, std::string_view status) const {
  if (row.status != status) return false;
  const std::optional<std::string>& reference =
      row.last_played_at ? row.last_played_at : row.end_time ? row.end_time : row.start_time;
  if (!reference) return false;
  const auto prefix = ten_byte_prefix(*reference);
  if (!prefix) return false;
  // A text like "+2024-1-05" is a date to parse_date yet equals no prepared text, so it must be
  // read. "2024-02-30" has the plain form, matches nothing and is refused, as parse_date would
  // refuse it.
  if (dates_.empty() || !plain_date(*prefix)) return is_recent(today_, row, status);
  return std::any_of(dates_.begin(), dates_.end(),
                     [&](const std::array<char, 10>& date) { return std::memcmp(date.data(), prefix->data(), 10) == 0; });
}

}  // namespace chiplore::db
