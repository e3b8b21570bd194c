// What one tournament-summary file tells about a tournament and about one
// player's result in it, and the record's single JSON form (snake_case keys,
// every field written in declaration order).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chiplore/error.hpp"
#include "chiplore/json.hpp"

namespace chiplore::tsum {

// One finishing-position line of the file.
struct PlayerResult {
  std::uint32_t position = 0;
  std::string player_name;
  std::string country;
  std::optional<std::string> prize_text;
  std::optional<double> prize_amount;
  bool still_playing = false;
  bool qualified = false;  // the prize is a seat in the target tournament
  std::uint32_t entry_number = 0;

  bool operator==(const PlayerResult&) const = default;
};

// One entry of the player, 1 for the first.
struct EntryResult {
  std::uint32_t entry_number = 0;
  std::uint32_t finish_position = 0;
  std::optional<double> prize_amount;
  bool still_playing = false;

  bool operator==(const EntryResult&) const = default;
};

// (entry number, finishing place)
using EntryFinish = std::pair<std::uint32_t, std::uint32_t>;

struct TournamentSummary {
  std::optional<std::string> file_name;  // set by the import, never by the reader
  std::optional<std::string> tournament_id;
  std::uint32_t entry_number = 0;  // 0 when the summary did not tell
  std::optional<std::string> game_type;
  std::optional<std::string> tournament_type;
  std::optional<double> buyin_amount;
  std::optional<double> fee_amount;
  std::optional<std::string> currency;
  std::optional<std::uint32_t> total_players;
  std::optional<double> prize_pool;
  std::optional<double> added_money;
  std::optional<std::string> start_time_utc;  // RFC 3339, "+00:00"
  std::optional<std::string> end_time_utc;
  std::optional<std::string> target_tournament_id;
  std::optional<double> target_tournament_buyin;
  std::optional<std::string> target_player;
  std::optional<std::uint32_t> finish_position;
  bool still_playing = false;
  std::optional<std::string> prize_text;
  std::optional<double> prize_amount;  // a won seat counts as the target buy-in
  std::optional<std::string> elimination_hand_id;
  std::uint32_t re_entries = 0;
  std::optional<double> re_entry_cost;
  std::vector<PlayerResult> player_results;
  std::vector<EntryFinish> target_player_entry_finish_positions;
  std::vector<EntryResult> entries;  // ascending entry number

  bool operator==(const TournamentSummary&) const = default;
};

// Compact JSON text of the record; the same record always gives the same bytes.
Result<std::string> summary_to_json(const TournamentSummary& summary);

// Reads a text written by summary_to_json (or the same values as an array in
// field order). The error names the first problem; no partial record escapes.
Result<TournamentSummary> summary_from_json(std::string_view text);

// The records' JSON forms, for use inside other records.
void write_json(json::Writer& w, const PlayerResult& r);
void write_json(json::Writer& w, const EntryResult& r);
void write_json(json::Writer& w, const TournamentSummary& s);
Result<void> read_json(const json::Value& v, PlayerResult& r);
Result<void> read_json(const json::Value& v, EntryResult& r);
Result<void> read_json(const json::Value& v, TournamentSummary& s);

}  // namespace chiplore::tsum
