// Everything the page shows at a glance, as one record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
// The same text with null as the value of "tournaments", for a caller that
// sends that list apart (see EntryParts).
std::string serialize_dashboard_without_list(const DashboardSnapshot& snapshot);

// Entries' texts gathered into parts, each a JSON array of whole entries of
// about `part_bytes` (the first is a sixteenth of that; the last and those
// that finish() ends may be shorter), handed to `send` as each fills. `send`
// may take the text; once it answers false, nothing more is sent and ok()
// stays false.
class EntryParts {
 public:
  using Send = std::function<bool(std::string& part)>;
  EntryParts(std::size_t part_bytes, Send send);

  void add(const TournamentRow& row);
  // Sends what is gathered; false when a send failed (then or earlier). More
  // entries may follow, in new parts.
  bool finish();
  bool ok() const noexcept { return ok_; }
  std::size_t entries() const noexcept { return entries_; }

 private:
  void flush();

  std::size_t part_bytes_;
  Send send_;
  std::string part_;
  bool ok_ = true;
  std::size_t entries_ = 0;
  std::size_t sent_ = 0;  // parts
};

// Frees a snapshot that is no longer needed. A long history's holds hundreds
// of thousands of texts, and freeing them takes tens of milliseconds that an
// answer would wait for: those are freed on a thread of their own.
void free_in_background(DashboardSnapshot&& snapshot);

}  // namespace chiplore::models
