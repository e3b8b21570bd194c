// Everything the page shows at a glance, as one record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chiplore/json_writer.hpp"
#include "models/app_config.hpp"
#include "models/import_event.hpp"
#include "models/tournament_row.hpp"

namespace chiplore::models {

// Totals of one accounting day, in the base currency.
struct SessionDay {
  std::string date;
  std::int64_t tournaments = 0;
  double buy_ins = 0.0;
  double cashes = 0.0;
  double bounties = 0.0;
  double profit = 0.0;

  friend bool operator==(const SessionDay&, const SessionDay&) = default;
};

// Totals over every stored hand.
struct LifetimeStats {
  std::int64_t hands = 0;
  std::int64_t all_in_hands = 0;
  double ev_chips = 0.0;

  friend bool operator==(const LifetimeStats&, const LifetimeStats&) = default;
};

struct DashboardSnapshot {
  AppConfig config;
  std::string db_path;
  std::string updated_at;
  LifetimeStats lifetime;
  std::vector<TournamentRow> live_tournaments;
  std::vector<TournamentRow> recent_finishes;  // at most 250
  std::vector<TournamentRow> tournaments;      // every entry, in list order
  std::vector<SessionDay> sessions;            // newest day first
  std::vector<ImportEvent> import_events;      // newest first
};

void write_session_day(json::Writer& w, const SessionDay& day);
void write_lifetime_stats(json::Writer& w, const LifetimeStats& stats);
inline void write_json(json::Writer& w, const SessionDay& day) { write_session_day(w, day); }
inline void write_json(json::Writer& w, const LifetimeStats& stats) { write_lifetime_stats(w, stats); }

// The snapshot as compact JSON text, the page's answer to get_dashboard.
std::string serialize_dashboard(const DashboardSnapshot& snapshot);

// Frees a snapshot that is no longer needed. A long history's holds hundreds
// of thousands of texts, and freeing them takes tens of milliseconds that an
// answer would wait for: those are freed on a thread of their own.
void release_apart(DashboardSnapshot&& snapshot);

}  // namespace chiplore::models
