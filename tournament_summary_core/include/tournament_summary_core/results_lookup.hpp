// Finding the player's own lines in a summary's finishing-position list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tournament_summary_core/summary.hpp"

namespace chiplore::tsum {

// A candidate line of the player found by name.
struct ResultHit {
  std::uint32_t position = 0;
  std::uint32_t entry_number = 1;
  std::string prize_text;  // trimmed, empty when the line has none
};

// What a prize text says.
struct PrizeReading {
  std::optional<std::string> prize_text;
  bool still_playing = false;
  bool qualified = false;  // a seat in the target tournament
  std::optional<double> prize_amount;
};

PrizeReading parse_prize_text(std::string_view text);

// The number of the first "[n]" marker, 1 when there is none.
std::uint32_t parse_entry_number(std::string_view text);

// Fills the player's name as the list spells it, entry number, finishing
// place, still-playing flag, prize, `entries` and the (entry, place) pairs.
// Writes a diagnostic line to standard error when TSUM_DIAG is set.
void parse_player_results(std::string_view summary_text, TournamentSummary& summary,
                          std::string_view player_name);

}  // namespace chiplore::tsum
