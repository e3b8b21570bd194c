// The page's main read: every tournament entry with its base-currency
// figures, the recent lists, the per-day sessions, the lifetime totals and
// the newest import events, as one DashboardSnapshot. Reads only.
//
//   auto snapshot = build_dashboard(db);
//   if (!snapshot) return fail(snapshot.error());
//   std::string json = models::serialize_dashboard(*snapshot);
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "chiplore/error.hpp"
#include "db/database.hpp"
#include "db/recent_window.hpp"
#include "models/dashboard.hpp"
#include "models/tournament_row.hpp"

namespace chiplore::db {

// The snapshot as of now; the overload takes the current time for tests.
// Its `tournaments` are every entry of the tournament view with its
// base-currency figures: live entries first, then by end time, else
// last-hand time, else start time, newest first (compared as text).
Result<models::DashboardSnapshot> build_dashboard(const Database& db);
Result<models::DashboardSnapshot> build_dashboard(const Database& db, std::chrono::system_clock::time_point now);

// The same snapshot for a caller that sends the list on while it is read:
// `seen` gets each entry as it is read, with its base-currency figures, in
// the order read, which is not the list's. The entry may move once `seen`
// returns, so `seen` takes what it needs during the call. `read_order` then
// holds, for each entry of snapshot.tournaments in turn, its place in the
// order read.
struct RowStream {
  std::function<void(const models::TournamentRow&)> seen;
};
Result<models::DashboardSnapshot> build_dashboard(const Database& db, std::chrono::system_clock::time_point now,
                                                  const RowStream& stream, std::vector<std::uint32_t>& read_order);

// One SessionDay per day key, newest key first.
std::vector<models::SessionDay> group_sessions(const std::vector<models::TournamentRow>& rows);

}  // namespace chiplore::db
