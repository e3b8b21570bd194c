#include "db/tournament_row_reader.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include <sqlite3.h>

#include "db/row_reader.hpp"

namespace chiplore::db {
namespace {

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

// Reads one result row into `t` (a fresh row), naming the failing column.
Result<void> read_tournament_row_checked(const Statement& stmt, models::TournamentRow& t) {
  RowReader r(stmt);
  if (!fill_tournament_row(r, t)) return fail(r.take_error());
  return {};
}

// The same row through SQLite's value handles: one call into the statement
// per column instead of three or four, which over 27 columns of ten
// thousand rows is most of the read. These handles are "unprotected" in
// SQLite's terms, which matters only to a connection shared between threads
// without a lock; ours is used under the connection guard alone. Gives
// false at the first column of another storage class, for
// read_tournament_row_checked to name in its error.
class ValueReader {
 public:
  explicit ValueReader(sqlite3_stmt* stmt) noexcept : stmt_(stmt) {}

  bool ok() const noexcept { return ok_; }

  template <class T>
  ValueReader& operator()(int index, T& out) {
    if (!read(sqlite3_column_value(stmt_, index), out)) ok_ = false;
    return *this;
  }
  template <class T>
  ValueReader& operator()(int index, std::optional<T>& out) {
    sqlite3_value* v = sqlite3_column_value(stmt_, index);
    if (sqlite3_value_type(v) == SQLITE_NULL) {
      out.reset();
    } else if (!read(v, out.emplace())) {
      ok_ = false;
    }
    return *this;
  }

 private:
  static bool read(sqlite3_value* v, std::string& out) {
    if (sqlite3_value_type(v) != SQLITE_TEXT) return false;
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    out.assign(text != nullptr ? text : "", static_cast<std::size_t>(sqlite3_value_bytes(v)));
    return true;
  }
  static bool read(sqlite3_value* v, double& out) {
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_FLOAT) {
      out = sqlite3_value_double(v);
    } else if (type == SQLITE_INTEGER) {
      out = static_cast<double>(sqlite3_value_int64(v));
    } else {
      return false;
    }
    return true;
  }
  static bool read(sqlite3_value* v, std::int64_t& out) {
    if (sqlite3_value_type(v) != SQLITE_INTEGER) return false;
    out = sqlite3_value_int64(v);
    return true;
  }

  sqlite3_stmt* stmt_;
  bool ok_ = true;
};

bool read_tournament_row_fast(sqlite3_stmt* stmt, models::TournamentRow& t) {
  ValueReader r(stmt);
  return fill_tournament_row(r, t);
}

}  // namespace

Result<void> read_tournament_row(const Statement& stmt, models::TournamentRow& row) {
  if (read_tournament_row_fast(stmt.handle(), row)) return {};
  // Read again the slow way for the error that names the column.
  row = {};
  return read_tournament_row_checked(stmt, row);
}

}  // namespace chiplore::db
