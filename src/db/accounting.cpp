/*
 * Turns the text of an instant into the calendar date it counts for, and writes that date to the
 * tournament rows. Text is parsed into UTC seconds, moved back by the boundary hour, then
 * converted to the configured zone, where the date is read off. The recompute reads its settings
 * and all affected rows before it updates anything. Except for the variant that takes a Database,
 * the functions here rely on the caller to hold the connection lock.
 */
#include "db/accounting.hpp"

#include <date/tz.h>

#include <stdexcept>
#include <vector>

#include "db/config_store.hpp"

namespace chiplore::db {
namespace {

using Nanos = std::chrono::nanoseconds;

// A tiny cursor over the text; every reader consumes only on success.
struct Cursor {
  std::string_view text;
  std::size_t pos = 0;

  bool done() const { return pos == text.size(); }
  bool peek(char c) const { return pos < text.size() && text[pos] == c; }
  bool take(char c) {
    if (!peek(c)) return false;
    ++pos;
    return true;
  }
  bool take_any(std::string_view chars) {
    if (pos < text.size() && chars.find(text[pos]) != std::string_view::npos) {
      ++pos;
      return true;
    }
    return false;
  }
  static bool digit(char c) { return c >= '0' && c <= '9'; }
  // Between `min` and `max` digits as a number.
  std::optional<int> number(std::size_t min, std::size_t max) {
    std::size_t n = 0;
    int value = 0;
    // Stops at `max` even when more digits follow: number(1, 2) on "123" gives 12 and leaves the
    // 3, which the caller's next take() then refuses.
    while (n < max && pos + n < text.size() && digit(text[pos + n])) {
      value = value * 10 + (text[pos + n] - '0');
      ++n;
    }
    if (n < min) return std::nullopt;
    pos += n;
    return value;
  }
};

// Numbers as read, with no range check yet; to_instant makes the calendar and clock checks for
// both formats.
struct Fields {
  int year, month, day, hour, minute, second;
};

// Whole seconds and the fraction apart: nanoseconds since 1970 cover only
// the years 1677 to 2262, while a four-digit year may be anything.
struct ParsedInstant {
  std::chrono::sys_seconds seconds;
  Nanos fraction{0};  // 0 <= fraction < 1 s
};

std::optional<ParsedInstant> to_instant(const Fields& f, Nanos fraction) {
  const date::year_month_day ymd{date::year{f.year}, date::month{static_cast<unsigned>(f.month)},
                                 date::day{static_cast<unsigned>(f.day)}};
  // ok() knows the length of each month, so 30 February is refused here, as is hour 24. Second 60
  // is let through for any minute.
  if (!ymd.ok() || f.hour > 23 || f.minute > 59 || f.second > 60) return std::nullopt;
  // A leap second counts as the last second of its minute.
  const int second = f.second == 60 ? 59 : f.second;
  return ParsedInstant{std::chrono::sys_seconds(date::sys_days(ymd)) + std::chrono::hours(f.hour) +
                           std::chrono::minutes(f.minute) + std::chrono::seconds(second),
                       fraction};
}

std::optional<ParsedInstant> parse_rfc3339(std::string_view text) {
  Cursor c{text};
  Fields f{};
  auto fixed = [&c](std::size_t digits, int& out) {
    auto n = c.number(digits, digits);
    if (!n) return false;
    out = *n;
    return true;
  };
  if (!fixed(4, f.year) || !c.take('-') || !fixed(2, f.month) || !c.take('-') || !fixed(2, f.day)) return {};
  if (!c.take_any("Tt ")) return {};
  if (!fixed(2, f.hour) || !c.take(':') || !fixed(2, f.minute) || !c.take(':') || !fixed(2, f.second)) return {};
  Nanos fraction{0};
  if (c.take('.')) {
    std::size_t digits = 0;
    long long nanos = 0;
    while (!c.done() && Cursor::digit(c.text[c.pos])) {
      // Digits after the ninth are consumed but dropped, so a longer fraction is cut, not rounded,
      // and `nanos` stays below one billion.
      if (digits < 9) nanos = nanos * 10 + (c.text[c.pos] - '0');
      ++digits;
      ++c.pos;
    }
    if (digits == 0) return {};
    // Scales a short fraction up to nanoseconds: ".25" has read 25 from two digits, and seven more
    // factors of ten make 250000000.
    for (std::size_t d = digits; d < 9; ++d) nanos *= 10;
    fraction = Nanos(nanos);
  }
  std::chrono::minutes offset{0};
  if (!c.take_any("Zz")) {
    // The sign has to be looked at before take_any moves past it.
    const bool negative = c.peek('-');
    if (!c.take_any("+-")) return {};
    int hours = 0, minutes = 0;
    if (!fixed(2, hours) || !c.take(':') || !fixed(2, minutes) || hours > 23 || minutes > 59) return {};
    offset = std::chrono::minutes(hours * 60 + minutes) * (negative ? -1 : 1);
  }
  if (!c.done()) return {};
  auto local = to_instant(f, fraction);
  if (!local) return {};
  // The fields were local to the written offset, so UTC is the fields minus the offset: 01:30 at
  // +02:00 becomes 23:30 of the day before.
  local->seconds -= offset;
  return local;
}

// "%Y-%m-%dT%H:%M:%S": fields of one or two digits after a four-digit year.
std::optional<ParsedInstant> parse_naive_utc(std::string_view text) {
  Cursor c{text};
  Fields f{};
  auto field = [&c](std::size_t min, std::size_t max, int& out) {
    auto n = c.number(min, max);
    if (!n) return false;
    out = *n;
    return true;
  };
  if (!field(4, 4, f.year) || !c.take('-') || !field(1, 2, f.month) || !c.take('-') || !field(1, 2, f.day) ||
      !c.take('T') || !field(1, 2, f.hour) || !c.take(':') || !field(1, 2, f.minute) || !c.take(':') ||
      !field(1, 2, f.second) || !c.done()) {
    return {};
  }
  return to_instant(f, Nanos(0));
}

std::optional<ParsedInstant> read_instant(std::string_view text) {
  // No text fits both formats, since the first requires a "Z" or an offset and the second allows
  // nothing after the seconds.
  if (auto instant = parse_rfc3339(text)) return instant;
  return parse_naive_utc(text);
}

// One tournament held in memory between the read and the update, with its candidate instants in
// order of preference.
struct PendingRow {
  std::int64_t rowid;
  std::optional<std::string> end_time, start_time, last_played_at;
};

}  // namespace

const date::time_zone* zone_or_default(std::string_view name) {
  // The OS zone folder also holds "localtime", the machine's own zone, which
  // the accounting must never follow.
  if (name == "localtime") return date::locate_zone(models::kDefaultTimezone);
  // locate_zone reports an unknown name by throwing. A failure to find the default zone as well is
  // not caught here and reaches the caller.
  try {
    return date::locate_zone(name);
  } catch (const std::runtime_error&) {
    return date::locate_zone(models::kDefaultTimezone);
  }
}

// With New York and a boundary of 4, "2025-03-02T06:30:00Z" moves back to 02:30 UTC, which is
// 21:30 on 1 March there, so the result is "2025-03-01". At 09:00 UTC the moved time is exactly
// local midnight and the date becomes 2 March.
std::optional<std::string> accounting_date_for(std::string_view instant, const date::time_zone* zone,
                                               std::uint8_t day_boundary_hour) {
  const auto parsed = read_instant(instant);
  if (!parsed) return std::nullopt;
  // The fraction never moves the date: offsets are whole minutes.
  const auto moved = parsed->seconds - std::chrono::hours(day_boundary_hour);
  // The boundary hours are already off at this point: they are taken from the UTC instant as
  // elapsed time, and the zone's offset is the one in force at the moved instant.
  const auto local = zone->to_local(moved);
  const date::year_month_day ymd{date::floor<date::days>(local)};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

Result<AccountingSettings> load_accounting_settings(Connection& conn) {
  auto config = load_config_from(conn);
  if (!config) return fail(std::move(config.error()));
  return AccountingSettings{zone_or_default(config->timezone), config->day_boundary_hour};
}

Result<std::uint64_t> recompute_accounting_dates(Connection& conn, bool only_missing) {
  auto settings = load_accounting_settings(conn);
  if (!settings) return fail(std::move(settings.error()));

  // All rows are collected and the statement is gone before the first update. Updating while the
  // query still ran would change the very column that its WHERE clause tests.
  std::vector<PendingRow> rows;
  {
    auto stmt = conn.query(only_missing ? "SELECT rowid, end_time, start_time, last_played_at FROM tournaments "
                                           "WHERE accounting_date IS NULL"
                                         : "SELECT rowid, end_time, start_time, last_played_at FROM tournaments");
    if (!stmt) return fail(std::move(stmt.error()));
    for (;;) {
      auto more = (*stmt)->step();
      if (!more) return fail(std::move(more.error()));
      if (!*more) break;
      auto rowid = (*stmt)->column<std::int64_t>(0);
      auto end = (*stmt)->column<std::optional<std::string>>(1);
      auto start = (*stmt)->column<std::optional<std::string>>(2);
      auto played = (*stmt)->column<std::optional<std::string>>(3);
      // Reports the first column that failed to read, in column order; an absent time is not a
      // failure but an empty optional.
      for (const Error* e : {rowid ? nullptr : &rowid.error(), end ? nullptr : &end.error(),
                             start ? nullptr : &start.error(), played ? nullptr : &played.error()}) {
        if (e != nullptr) return fail(*e);
      }
      rows.push_back({*rowid, std::move(*end), std::move(*start), std::move(*played)});
    }
  }
  // Nothing to do, so no transaction is opened.
  if (rows.empty()) return 0;

  // Inside the caller's transaction when there is one (the schema steps).
  std::optional<Transaction> tx;
  if (!conn.in_transaction()) {
    auto begun = Transaction::begin(conn);
    if (!begun) return fail(std::move(begun.error()));
    tx.emplace(std::move(*begun));
  }
  for (const PendingRow& row : rows) {
    // The first present instant counts, even when it cannot be read.
    const std::optional<std::string>& instant =
        row.end_time ? row.end_time : row.start_time ? row.start_time : row.last_played_at;
    std::optional<std::string> day;
    // `day` stays empty when the row has no instant or its text cannot be parsed. A full recompute
    // thus clears an old date, and such a row is selected again by the next `only_missing` run.
    if (instant) day = accounting_date_for(*instant, settings->zone, settings->day_boundary_hour);
    auto done = conn.execute("UPDATE tournaments SET accounting_date = ?2 WHERE rowid = ?1", row.rowid, day);
    if (!done) return fail(std::move(done.error()));
  }
  // Empty when the caller had already opened a transaction; the commit is then the caller's.
  if (tx) {
    if (auto committed = tx->commit(); !committed) return fail(std::move(committed.error()));
  }
  // Counts every row updated, including those left without a date.
  return static_cast<std::uint64_t>(rows.size());
}

Result<std::uint64_t> recompute_all_accounting_dates(const Database& db) {
  // The guard lives until the return, so the settings and the rows are read and written under one
  // hold of the lock.
  auto guard = lock_connection(db);
  if (!guard) return fail(std::move(guard.error()));
  return recompute_accounting_dates(guard->connection(), false);
}

}  // namespace chiplore::db
