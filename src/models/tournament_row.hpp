// One tournament entry as the page receives it, with its base-currency amounts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chiplore/json_writer.hpp"
#include "models/hand_rows.hpp"
#include "models/tournament_entry.hpp"

namespace chiplore::models {

inline constexpr std::string_view kStatusLive = "Live";
inline constexpr std::string_view kStatusFinished = "Finished";

struct TournamentRow : TournamentEntryFields {
  std::int64_t re_entries = 0;
  double profit = 0.0;
  std::optional<std::string> start_time;
  std::optional<std::string> end_time;
  std::optional<std::string> last_played_at;
  double stack_chips = 0.0;
  double stack_bb = 0.0;
  std::int64_t hands_count = 0;
  std::optional<std::string> source_path;
  std::optional<std::string> accounting_date;
  bool adjusted = false;
  double base_buy_in = 0.0;
  double base_prize_amount = 0.0;
  double base_bounties_won = 0.0;
  double base_profit = 0.0;
  std::vector<ChipPoint> chip_history;  // the dashboard always sends it empty

  friend bool operator==(const TournamentRow&, const TournamentRow&) = default;
};

// One compact object, the 31 keys in field order.
void write_tournament_row(json::Writer& w, const TournamentRow& row);
inline void write_json(json::Writer& w, const TournamentRow& row) { write_tournament_row(w, row); }

// The same text written at `out`, which has room for
// max_tournament_row_chars(row); gives the end of what was written. For
// writers that put thousands of rows into one buffer sized up front.
std::size_t max_tournament_row_chars(const TournamentRow& row) noexcept;
// The same room for texts that need no escapes: what a buffer of many rows
// reserves.
std::size_t tournament_row_chars_unescaped(const TournamentRow& row) noexcept;
char* write_tournament_row_text(char* out, const TournamentRow& row);
// Asks the processor for the row's texts held outside the row, for a writer
// that will read them a few rows later: in a long list they lie anywhere in
// tens of megabytes, and waiting for each in turn costs more than writing them.
void prefetch_tournament_row_texts(const TournamentRow& row) noexcept;

}  // namespace chiplore::models
