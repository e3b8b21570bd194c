#include "chiplore/ascii.hpp"
#include "db/dashboard.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "chiplore/large_buffers.hpp"
#include "chiplore/utf8.hpp"
#include "db/clock.hpp"
#include "db/config_store.hpp"
#include "db/import_log.hpp"
#include "db/row_reader.hpp"
#include "fx/currency.hpp"

namespace chiplore::db {
namespace {

constexpr std::size_t kRecentFinishesMax = 250;
constexpr std::int64_t kImportEventsShown = 100;
constexpr int kRecentDays = 3;

constexpr std::string_view kListQuery =
    "SELECT tournament_id, entry_number, name, game_type, tournament_type, status, buyin_prizepool, buyin_bounty, "
    "buyin_fee, buyin_total, currency, total_players, finish_position, prize_amount, bounties_won, bounty_count, "
    "start_time, end_time, last_played_at, stack_chips, stack_bb, hands_count, source_path, accounting_date, "
    "re_entry_cost, re_entries, adjusted FROM v_tournaments";

// The row's columns through either reader into `t` (a fresh row), then
// what is derived from them; false when a column has the wrong type.
template <class Reader>
bool fill_tournament_row(Reader& r, models::TournamentRow& t) {
  double prizepool = 0.0, bounty = 0.0, total = 0.0;
  std::optional<double> re_entry_cost;  // read for its type only
  std::int64_t adjusted = 0;
  r(0, t.tournament_id)(1, t.entry_number)(2, t.name)(3, t.game_type)(4, t.tournament_type)(5, t.status)(
      6, prizepool)(7, bounty)(8, t.fee)(9, total)(10, t.currency)(11, t.total_players)(12, t.finish_position)(
      13, t.prize_amount)(14, t.bounties_won)(15, t.bounty_count)(16, t.start_time)(17, t.end_time)(
      18, t.last_played_at)(19, t.stack_chips)(20, t.stack_bb)(21, t.hands_count)(22, t.source_path)(
      23, t.accounting_date)(24, re_entry_cost)(25, t.re_entries)(26, adjusted);
  if (!r.ok()) return false;
  t.bounty_buy_in = bounty;
  t.buy_in = total > 0.0 ? total : (prizepool + bounty) + t.fee;
  t.profit = (t.prize_amount + t.bounties_won) - t.buy_in;
  t.adjusted = adjusted != 0;
  return true;
}

// Reads one result row into `t` (a fresh row).
Result<void> read_tournament_row(const Statement& stmt, models::TournamentRow& t) {
  RowReader r(stmt);
  if (!fill_tournament_row(r, t)) return fail(r.take_error());
  return {};
}

// The same row through SQLite's value handles: one call into the statement
// per column instead of three or four, which over 27 columns of ten
// thousand rows is most of the read. These handles are "unprotected" in
// SQLite's terms, which matters only to a connection shared between threads
// without a lock; ours is used under the connection guard alone. Gives
// false at the first column of another storage class, for read_tournament_row
// to name in its error.
class ValueReader {
 public:
  explicit ValueReader(sqlite3_stmt* stmt) noexcept : stmt_(stmt) {}

  bool ok() const noexcept { return ok_; }

  ValueReader& operator()(int index, std::string& out) {
    sqlite3_value* v = sqlite3_column_value(stmt_, index);
    if (sqlite3_value_type(v) != SQLITE_TEXT) return failed();
    out.assign(text_of(v));
    return *this;
  }
  ValueReader& operator()(int index, std::optional<std::string>& out) {
    sqlite3_value* v = sqlite3_column_value(stmt_, index);
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL) {
      out.reset();
    } else if (type == SQLITE_TEXT) {
      out.emplace(text_of(v));
    } else {
      return failed();
    }
    return *this;
  }
  ValueReader& operator()(int index, double& out) {
    sqlite3_value* v = sqlite3_column_value(stmt_, index);
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_FLOAT) {
      out = sqlite3_value_double(v);
    } else if (type == SQLITE_INTEGER) {
      out = static_cast<double>(sqlite3_value_int64(v));
    } else {
      return failed();
    }
    return *this;
  }
  ValueReader& operator()(int index, std::optional<double>& out) {
    if (sqlite3_column_type(stmt_, index) == SQLITE_NULL) {
      out.reset();
      return *this;
    }
    return (*this)(index, out.emplace());
  }
  ValueReader& operator()(int index, std::int64_t& out) {
    sqlite3_value* v = sqlite3_column_value(stmt_, index);
    if (sqlite3_value_type(v) != SQLITE_INTEGER) return failed();
    out = sqlite3_value_int64(v);
    return *this;
  }
  ValueReader& operator()(int index, std::optional<std::int64_t>& out) {
    sqlite3_value* v = sqlite3_column_value(stmt_, index);
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL) {
      out.reset();
    } else if (type == SQLITE_INTEGER) {
      out = sqlite3_value_int64(v);
    } else {
      return failed();
    }
    return *this;
  }

 private:
  static std::string_view text_of(sqlite3_value* v) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return {text != nullptr ? text : "", static_cast<std::size_t>(sqlite3_value_bytes(v))};
  }
  ValueReader& failed() noexcept {
    ok_ = false;
    return *this;
  }

  sqlite3_stmt* stmt_;
  bool ok_ = true;
};

bool read_tournament_row_fast(sqlite3_stmt* stmt, models::TournamentRow& t) {
  ValueReader r(stmt);
  return fill_tournament_row(r, t);
}

// Where a row stands in the list order: "Live" entries first, then by
// COALESCE(end_time, last_played_at, start_time, '') descending, compared
// byte for byte as SQLite compares text. Sorting here rather than in SQL
// spares SQLite's sorter from carrying every column of every row, which
// costs several times the whole read. The key is taken as the row is read,
// while its texts are still in the cache: in a list of tens of thousands
// they would each wait for memory later.
template <class Mark>
struct ListKey {
  // The first 16 bytes of the time (a date and the hour and minute), zero
  // padded, as two numbers that compare as the bytes do: most comparisons
  // end there, and only equal heads compare the whole texts.
  std::uint64_t head[2];
  std::size_t index;  // the row's place as read
  bool not_live;
  Mark mark;  // what the reader noted of the row, kept with it
};

const std::optional<std::string>& list_time(const models::TournamentRow& r) noexcept {
  return r.end_time ? r.end_time : r.last_played_at ? r.last_played_at : r.start_time;
}

template <class Mark>
ListKey<Mark> list_key(const models::TournamentRow& row, std::size_t index, Mark mark) noexcept {
  auto big_endian = [](std::string_view text, std::size_t from) {
    unsigned char bytes[8] = {};
    if (text.size() > from) std::memcpy(bytes, text.data() + from, std::min<std::size_t>(8, text.size() - from));
    std::uint64_t value = 0;
    for (const unsigned char b : bytes) value = (value << 8) | b;
    return value;
  };
  const std::optional<std::string>& time = list_time(row);
  const std::string_view text = time ? std::string_view(*time) : std::string_view();
  return {{big_endian(text, 0), big_endian(text, 8)}, index, row.status != models::kStatusLive, mark};
}

// Sorts the keys of `rows` (one per row, in the order read) and moves the
// rows into the same order.
template <class Mark>
void sort_in_list_order(std::vector<models::TournamentRow>& rows, std::vector<ListKey<Mark>>& keys) {
  auto text_of = [&](const ListKey<Mark>& key) {
    const std::optional<std::string>& time = list_time(rows[key.index]);
    return time ? std::string_view(*time) : std::string_view();
  };
  std::stable_sort(keys.begin(), keys.end(), [&](const ListKey<Mark>& a, const ListKey<Mark>& b) {
    if (a.not_live != b.not_live) return b.not_live;
    if (a.head[0] != b.head[0]) return a.head[0] > b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] > b.head[1];
    return text_of(a) > text_of(b);
  });
  // Apply the order in place, one cycle of the permutation at a time, so the
  // rows are never held twice.
  std::vector<std::size_t> source(rows.size());
  for (std::size_t i = 0; i < keys.size(); ++i) source[i] = keys[i].index;
  for (std::size_t start = 0; start < rows.size(); ++start) {
    if (source[start] == start) continue;
    models::TournamentRow held = std::move(rows[start]);
    std::size_t at = start;
    while (source[at] != start) {
      const std::size_t from = source[at];
      // The rows of a cycle lie anywhere in several megabytes, so each would
      // wait for memory: the one two steps ahead is asked for now.
      const std::size_t ahead = source[source[from]];
      const auto* bytes = reinterpret_cast<const char*>(&rows[ahead]);
      for (std::size_t offset = 0; offset < sizeof(models::TournamentRow); offset += 64) {
        __builtin_prefetch(bytes + offset, 1);
      }
      rows[at] = std::move(rows[from]);
      source[at] = at;
      at = from;
    }
    rows[at] = std::move(held);
    source[at] = at;
  }
}

// The row's three amounts and its profit in the base currency; each amount
// stays as it is where there is no conversion. The rates are those of the
// accounting day, else the end time, else the start time (a present but
// empty accounting day is used as it is).
void convert_to_base(models::TournamentRow& t, std::string_view base) {
  const std::optional<std::string>& day = t.accounting_date ? t.accounting_date : t.end_time ? t.end_time : t.start_time;
  const auto date = day ? std::optional<std::string_view>(*day) : std::nullopt;
  auto to_base = [&](double amount) { return fx::convert_currency(amount, t.currency, date, base).value_or(amount); };
  t.base_buy_in = to_base(t.buy_in);
  t.base_prize_amount = to_base(t.prize_amount);
  t.base_bounties_won = to_base(t.bounties_won);
  t.base_profit = (t.base_bounties_won + t.base_prize_amount) - t.base_buy_in;
}

// The first ten bytes of a time text, when that cut ends on a character boundary.
std::optional<std::string_view> ten_byte_prefix(std::string_view text) noexcept {
  if (text.size() < 10) return std::nullopt;
  if (text.size() > 10 && (static_cast<unsigned char>(text[10]) & 0xC0) == 0x80) return std::nullopt;
  return text.substr(0, 10);
}

// A "%Y-%m-%d" date: a year, then a month and a day of one or two digits.
std::optional<std::chrono::sys_days> parse_date(std::string_view text) noexcept {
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

// The recent window of one build. Most reference times begin with a date
// written "YYYY-MM-DD"; such a date is in the window exactly when its text
// is that of one of the five days, so those rows compare ten bytes instead
// of reading a date. Other texts are read as is_recent reads them.
class RecentWindow {
 public:
  explicit RecentWindow(std::chrono::sys_days today) : today_(today) {
    for (int offset = -(kRecentDays - 1); offset < kRecentDays; ++offset) {
      const std::chrono::year_month_day ymd{today + std::chrono::days(offset)};
      const int y = static_cast<int>(ymd.year());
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

  bool contains(const models::TournamentRow& row, std::string_view status) const {
    if (row.status != status) return false;
    const std::optional<std::string>& reference =
        row.last_played_at ? row.last_played_at : row.end_time ? row.end_time : row.start_time;
    if (!reference) return false;
    const auto prefix = ten_byte_prefix(*reference);
    if (!prefix) return false;
    if (dates_.empty() || !plain_date(*prefix)) return is_recent(today_, row, status);
    return std::any_of(dates_.begin(), dates_.end(),
                       [&](const std::array<char, 10>& date) { return std::memcmp(date.data(), prefix->data(), 10) == 0; });
  }

 private:
  static bool plain_date(std::string_view text) noexcept {
    for (std::size_t i = 0; i < 10; ++i) {
      const bool dash = i == 4 || i == 7;
      if (dash ? text[i] != '-' : (text[i] < '0' || text[i] > '9')) return false;
    }
    return true;
  }

  std::chrono::sys_days today_;
  std::vector<std::array<char, 10>> dates_;
};

// The day a row counts on, or none when no key can be formed.
std::optional<std::string_view> day_key(const models::TournamentRow& row) noexcept {
  if (row.accounting_date && !row.accounting_date->empty()) return *row.accounting_date;
  for (const auto* candidate : {&row.end_time, &row.start_time, &row.last_played_at}) {
    if (candidate->has_value()) return ten_byte_prefix(**candidate);
  }
  return std::nullopt;
}

Result<models::LifetimeStats> read_lifetime(const Database& db) {
  auto guard = lock_connection(db);
  if (!guard) return fail(std::move(guard.error()));
  auto stmt = guard->cached("SELECT hands_count, all_in_count, ev_chips_sum FROM lifetime_stats WHERE id = 1");
  if (!stmt) return fail(std::move(stmt.error()));
  auto row = (*stmt)->step();
  if (!row) return fail(std::move(row.error()));
  if (!*row) return fail("Query returned no rows");
  models::LifetimeStats stats;
  RowReader r(stmt->get());
  r(0, stats.hands)(1, stats.all_in_hands)(2, stats.ev_chips);
  if (!r.ok()) return fail(r.take_error());
  return stats;
}

// Every entry in list order, with what `mark_of` noted of each row as it
// was read, in the same order. `stream`, when set, gets each row as it is
// read (see RowStream), and `read_order` each listed row's place in the
// order read.
template <class MarkOf, class Mark = std::invoke_result_t<MarkOf, const models::TournamentRow&>>
Result<std::vector<models::TournamentRow>> read_list(const Database& db, MarkOf mark_of, std::vector<Mark>& marks,
                                                     const RowStream* stream = nullptr,
                                                     std::vector<std::uint32_t>* read_order = nullptr) {
  // Whatever way the read ends, the rows given to the stream are settled
  // before they move or go.
  struct Settle {
    const RowStream* stream;
    void operator()() const {
      if (stream != nullptr && stream->settle) stream->settle();
    }
    ~Settle() { (*this)(); }
  } settle{stream};
  auto config = load_config(db);
  if (!config) return fail(std::move(config.error()));

  auto guard = lock_connection(db);
  if (!guard) return fail(std::move(guard.error()));
  auto stmt = guard->cached(kListQuery);
  if (!stmt) return fail(std::move(stmt.error()));
  std::vector<models::TournamentRow> rows;
  // Sized once: growing a list of large rows step by step touches several
  // times its final memory, which costs more than reading the rows.
  auto count = guard->query_value<std::int64_t>("SELECT COUNT(*) FROM tournaments");
  if (!count) return fail(std::move(count.error()));
  rows.reserve(static_cast<std::size_t>(std::max<std::int64_t>(count->value_or(0), 0)));
  prefault_for_writing(rows.data(), rows.capacity() * sizeof(models::TournamentRow));
  std::vector<ListKey<Mark>> keys;
  keys.reserve(rows.capacity());
  while (true) {
    auto more = (*stmt)->step();
    if (!more) return fail(std::move(more.error()));
    if (!*more) break;
    if (rows.size() == rows.capacity()) settle();  // the rows are about to move
    models::TournamentRow& row = rows.emplace_back();
    if (!read_tournament_row_fast(stmt->get().handle(), row)) {
      // Read again the slow way for the error that names the column.
      auto read = read_tournament_row(stmt->get(), row = {});
      if (!read) return fail(std::move(read.error()));
    }
    convert_to_base(row, config->base_currency);
    keys.push_back(list_key(row, rows.size() - 1, mark_of(row)));
    if (stream != nullptr) stream->seen(row);
  }
  settle();
  sort_in_list_order(rows, keys);
  marks.clear();
  marks.reserve(keys.size());
  for (const ListKey<Mark>& key : keys) marks.push_back(key.mark);
  if (read_order != nullptr) {
    read_order->clear();
    read_order->reserve(keys.size());
    for (const ListKey<Mark>& key : keys) read_order->push_back(static_cast<std::uint32_t>(key.index));
  }
  return rows;
}

}  // namespace

Result<std::vector<models::TournamentRow>> list_tournaments(const Database& db) {
  std::vector<bool> none;
  return read_list(db, [](const models::TournamentRow&) { return false; }, none);
}

bool is_recent_live(std::chrono::sys_days today, const models::TournamentRow& row) {
  return is_recent(today, row, models::kStatusLive);
}

bool is_recent_finish(std::chrono::sys_days today, const models::TournamentRow& row) {
  return is_recent(today, row, models::kStatusFinished);
}

std::vector<models::SessionDay> group_sessions(const std::vector<models::TournamentRow>& rows) {
  std::map<std::string, models::SessionDay, std::less<>> days;
  // Rows in list order come day by day, so most find the day of the row before.
  models::SessionDay* last = nullptr;
  for (const models::TournamentRow& row : rows) {
    const auto key = day_key(row);
    if (!key) continue;
    if (last == nullptr || last->date != *key) {
      auto it = days.find(*key);
      if (it == days.end()) {
        it = days.emplace(std::string(*key), models::SessionDay{}).first;
        it->second.date = it->first;
      }
      last = &it->second;
    }
    models::SessionDay& day = *last;
    day.tournaments += 1;
    day.buy_ins += row.base_buy_in;
    day.cashes += row.base_prize_amount;
    day.bounties += row.base_bounties_won;
    day.profit = (day.bounties + day.cashes) - day.buy_ins;
  }
  std::vector<models::SessionDay> sessions;
  sessions.reserve(days.size());
  for (auto it = days.rbegin(); it != days.rend(); ++it) sessions.push_back(std::move(it->second));
  return sessions;
}

Result<models::DashboardSnapshot> build_dashboard(const Database& db) {
  return build_dashboard(db, std::chrono::system_clock::now());
}

Result<models::DashboardSnapshot> build_dashboard(const Database& db, std::chrono::system_clock::time_point now) {
  std::vector<std::uint32_t> order;
  return build_dashboard(db, now, RowStream{}, order);
}

Result<models::DashboardSnapshot> build_dashboard(const Database& db, std::chrono::system_clock::time_point now,
                                                  const RowStream& stream, std::vector<std::uint32_t>& read_order) {
  models::DashboardSnapshot snapshot;
  auto config = load_config(db);
  if (!config) return fail(std::move(config.error()));
  snapshot.config = std::move(*config);

  // Which rows are in the recent window is noted as each is read, while its
  // times are in the cache.
  enum class Recent : std::uint8_t { no, live, finished };
  const RecentWindow window(std::chrono::floor<std::chrono::days>(now));
  std::vector<Recent> recent;
  auto rows = read_list(
      db,
      [&](const models::TournamentRow& row) {
        return window.contains(row, models::kStatusLive)       ? Recent::live
               : window.contains(row, models::kStatusFinished) ? Recent::finished
                                                               : Recent::no;
      },
      recent, stream.seen ? &stream : nullptr, stream.seen ? &read_order : nullptr);
  if (!rows) return fail(std::move(rows.error()));
  snapshot.tournaments = std::move(*rows);

  auto events = list_import_events(db, kImportEventsShown);
  if (!events) return fail(std::move(events.error()));
  snapshot.import_events = std::move(*events);

  auto lifetime = read_lifetime(db);
  if (!lifetime) return fail(std::move(lifetime.error()));
  snapshot.lifetime = *lifetime;

  for (std::size_t i = 0; i < recent.size(); ++i) {
    if (recent[i] == Recent::live) snapshot.live_tournaments.push_back(snapshot.tournaments[i]);
  }
  for (std::size_t i = 0; i < recent.size() && snapshot.recent_finishes.size() < kRecentFinishesMax; ++i) {
    if (recent[i] == Recent::finished) snapshot.recent_finishes.push_back(snapshot.tournaments[i]);
  }
  snapshot.db_path = utf8::to_valid(db.path().string());
  snapshot.updated_at = format_rfc3339(std::chrono::time_point_cast<std::chrono::nanoseconds>(now));
  snapshot.sessions = group_sessions(snapshot.tournaments);
  return snapshot;
}

}  // namespace chiplore::db
