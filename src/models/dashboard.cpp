#include "models/dashboard.hpp"

#include <utility>

namespace chiplore::models {

void write_session_day(json::Writer& w, const SessionDay& day) {
  w.object([&] {
    w.field("date", day.date)
        .field("tournaments", day.tournaments)
        .field("buyIns", day.buy_ins)
        .field("cashes", day.cashes)
        .field("bounties", day.bounties)
        .field("profit", day.profit);
  });
}

void write_lifetime_stats(json::Writer& w, const LifetimeStats& stats) {
  w.object([&] {
    w.field("hands", stats.hands).field("allInHands", stats.all_in_hands).field("evChips", stats.ev_chips);
  });
}

std::string serialize_dashboard(const DashboardSnapshot& snapshot) {
  // A row's text is well under a kilobyte: room for all of them up front.
  const std::size_t rows =
      snapshot.tournaments.size() + snapshot.live_tournaments.size() + snapshot.recent_finishes.size();
  json::Writer w;
  w.reserve(4096 + rows * 1024 + snapshot.sessions.size() * 160 + snapshot.import_events.size() * 512);
  w.object([&] {
    w.field("config", snapshot.config)
        .field("dbPath", snapshot.db_path)
        .field("updatedAt", snapshot.updated_at)
        .field("lifetime", snapshot.lifetime)
        .field("liveTournaments", snapshot.live_tournaments)
        .field("recentFinishes", snapshot.recent_finishes)
        .field("tournaments", snapshot.tournaments)
        .field("sessions", snapshot.sessions)
        .field("importEvents", snapshot.import_events);
  });
  return std::move(w).take();
}

}  // namespace chiplore::models
