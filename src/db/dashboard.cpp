/*
 * Builds the page's snapshot in a chain of separate readings (configuration, tournament list,
 * import events, lifetime totals), and the first failure ends the build. The tournament pass does
 * the heavy work: each row is read, converted to the base currency, entered for sorting, marked as
 * recent or not and handed to the caller's stream, and the sort follows the last row. The recent
 * lists and the day sessions are then derived in memory from the sorted list. The connection is
 * locked per reading, not across the whole build, because its mutex is not recursive.
 */
#include "db/dashboard.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "chiplore/large_buffers.hpp"
#include "chiplore/utf8.hpp"
#include "db/clock.hpp"
#include "db/config_store.hpp"
#include "db/import_log.hpp"
#include "db/list_order.hpp"
#include "db/recent_window.hpp"
#include "db/row_reader.hpp"
#include "db/tournament_row_reader.hpp"
#include "fx/base_amounts.hpp"

namespace chiplore::db {
namespace {

// Caps the finished list; the live list has no cap.
constexpr std::size_t kRecentFinishesMax = 250;
constexpr std::int64_t kImportEventsShown = 100;

// The day a row counts on, or none when no key can be formed.
std::optional<std::string_view> day_key(const models::TournamentRow& row) noexcept {
  // An empty accounting date counts as missing. After that the first time that is set decides and
  // the later ones are not looked at: an entry without an accounting date that started on the 1st
  // and ended on the 2nd counts on the 2nd. The result is a view into `row`, so it must not
  // outlive it.
  if (row.accounting_date && !row.accounting_date->empty()) return *row.accounting_date;
  for (const auto* candidate : {&row.end_time, &row.start_time, &row.last_played_at}) {
    if (candidate->has_value()) return ten_byte_prefix(**candidate);
  }
  return std::nullopt;
}

// Reads the row with id 1. A missing row is an error here, not a set of zero totals.
Result<models::LifetimeStats> read_lifetime(const Database& db) {
  auto guard = lock_connection(db);
  if (!guard) return fail(std::move(guard.error()));
  auto stmt = guard->query("SELECT hands_count, all_in_count, ev_chips_sum FROM lifetime_stats WHERE id = 1");
  if (!stmt) return fail(std::move(stmt.error()));
  auto row = (*stmt)->step();
  if (!row) return fail(std::move(row.error()));
  if (!*row) return fail("Query returned no rows");
  models::LifetimeStats stats;
  RowReader r(stmt->get());
  // The columns are read in a chain and checked once afterwards through ok(), so `stats` must not
  // be used before that check.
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
  // Loaded before the lock is taken: nothing that locks for itself may run while the guard below
  // is held.
  auto config = load_config(db);
  if (!config) return fail(std::move(config.error()));

  auto guard = lock_connection(db);
  if (!guard) return fail(std::move(guard.error()));
  auto stmt = guard->query(kTournamentListQuery);
  if (!stmt) return fail(std::move(stmt.error()));
  std::vector<models::TournamentRow> rows;
  // Sized once: growing a list of large rows step by step touches several
  // times its final memory, which costs more than reading the rows.
  auto count = guard->query_value<std::int64_t>("SELECT COUNT(*) FROM tournaments");
  if (!count) return fail(std::move(count.error()));
  // The count serves for sizing alone. The loop below runs until the statement ends, so a count
  // that differs cannot lose rows. The clamp keeps a negative number from turning into a huge
  // size.
  rows.reserve(static_cast<std::size_t>(std::max<std::int64_t>(count->value_or(0), 0)));
  prefault_for_writing(rows.data(), rows.capacity() * sizeof(models::TournamentRow));
  ListOrder order;
  order.reserve(rows.capacity());
  std::vector<Mark> marks_read;
  marks_read.reserve(rows.capacity());
  while (true) {
    auto more = (*stmt)->step();
    if (!more) return fail(std::move(more.error()));
    if (!*more) break;
    // Filled in place to save moving a large row. If a read fails, the partly filled list is
    // dropped with the return.
    models::TournamentRow& row = rows.emplace_back();
    if (auto read = read_tournament_row(stmt->get(), row); !read) return fail(std::move(read.error()));
    // Has to come before the mark and the stream call below: RowStream promises its receiver the
    // base-currency figures.
    fx::convert_to_base(row, config->base_currency);
    order.add(row);
    marks_read.push_back(mark_of(row));
    if (stream != nullptr) stream->seen(row);
  }
  // Sorts `rows` and yields, for each list position, the place at which that row was read. Rows
  // read as A, B, C and listed as C, A, B give 2, 0, 1. The loop picks the marks by those numbers,
  // so marks[i] belongs to rows[i].
  std::vector<std::uint32_t> read_places = order.apply(rows);
  marks.clear();
  marks.reserve(read_places.size());
  for (const std::uint32_t place : read_places) marks.push_back(marks_read[place]);
  // Moved out last, since the loop above still reads it.
  if (read_order != nullptr) *read_order = std::move(read_places);
  return rows;
}

}  // namespace

std::vector<models::SessionDay> group_sessions(const std::vector<models::TournamentRow>& rows) {
  std::map<std::string, models::SessionDay, std::less<>> days;
  // Rows in list order come day by day, so most find the day of the row before.
  models::SessionDay* last = nullptr;
  for (const models::TournamentRow& row : rows) {
    const auto key = day_key(row);
    // An entry without a key is in no session, so the sessions can add up to less than the list.
    if (!key) continue;
    // The pointer stays good while days are added, because std::map does not move its nodes. Rows
    // in another order are still grouped correctly, just with more lookups.
    if (last == nullptr || last->date != *key) {
      auto it = days.find(*key);
      if (it == days.end()) {
        it = days.emplace(std::string(*key), models::SessionDay{}).first;
        // The next row's key is compared with this date, so it has to be set before `last` points
        // here.
        it->second.date = it->first;
      }
      last = &it->second;
    }
    models::SessionDay& day = *last;
    day.tournaments += 1;
    day.buy_ins += row.base_buy_in;
    day.cashes += row.base_prize_amount;
    day.bounties += row.base_bounties_won;
    // Worked out anew from the running totals after each row: buy-ins of 30, cashes of 50 and
    // bounties of 5 give 25.
    day.profit = (day.bounties + day.cashes) - day.buy_ins;
  }
  std::vector<models::SessionDay> sessions;
  sessions.reserve(days.size());
  // The map sorts its keys as text, ascending, so walking it backwards puts the newest first,
  // given year-month-day keys.
  for (auto it = days.rbegin(); it != days.rend(); ++it) sessions.push_back(std::move(it->second));
  return sessions;
}

Result<models::DashboardSnapshot> build_dashboard(const Database& db) {
  return build_dashboard(db, std::chrono::system_clock::now());
}

Result<models::DashboardSnapshot> build_dashboard(const Database& db, std::chrono::system_clock::time_point now) {
  std::vector<std::uint32_t> order;
  // An empty RowStream turns streaming off, and `order` stays empty.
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
  // The window depends on the UTC day of `now`, not on its time, so two builds on the same day use
  // the same window.
  const RecentWindow window(std::chrono::floor<std::chrono::days>(now));
  std::vector<Recent> recent;
  // The marks come back in list order, beside the rows. Live is tested first, so a row that passed
  // both tests would count as live. Without a `seen` function both pointers are null and the
  // caller's read_order is left untouched.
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

  // Takes the lock itself, which works because read_list has released its guard by now.
  auto events = list_import_events(db, kImportEventsShown);
  if (!events) return fail(std::move(events.error()));
  snapshot.import_events = std::move(*events);

  auto lifetime = read_lifetime(db);
  if (!lifetime) return fail(std::move(lifetime.error()));
  snapshot.lifetime = *lifetime;

  // recent[i] describes tournaments[i], so both recent lists keep the list's order. The entries
  // are copied, as the full list stays whole.
  for (std::size_t i = 0; i < recent.size(); ++i) {
    if (recent[i] == Recent::live) snapshot.live_tournaments.push_back(snapshot.tournaments[i]);
  }
  // Stops at the cap. Since the walk follows list order, the finishes kept are those nearest the
  // top of the list.
  for (std::size_t i = 0; i < recent.size() && snapshot.recent_finishes.size() < kRecentFinishesMax; ++i) {
    if (recent[i] == Recent::finished) snapshot.recent_finishes.push_back(snapshot.tournaments[i]);
  }
  // A path may hold bytes that are not valid UTF-8, while the snapshot is made to be serialized as
  // JSON.
  snapshot.db_path = utf8::to_valid(db.path().string());
  snapshot.updated_at = format_rfc3339(std::chrono::time_point_cast<std::chrono::nanoseconds>(now));
  // Taken from the whole list, not from the recent window.
  snapshot.sessions = group_sessions(snapshot.tournaments);
  return snapshot;
}

}  // namespace chiplore::db
