// What a tournament entry as the page receives it and the user's correction
// of it share: its key, its name and kinds, its money and its result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace chiplore::models {

struct TournamentEntryFields {
  std::string tournament_id;
  std::int64_t entry_number = 1;
  std::string name;
  std::optional<std::string> game_type;
  std::optional<std::string> tournament_type;
  std::string status;
  double buy_in = 0.0;  // total buy-in in the entry's own currency
  double fee = 0.0;
  double bounty_buy_in = 0.0;
  std::string currency;
  std::optional<std::int64_t> total_players;
  std::optional<std::int64_t> finish_position;
  double prize_amount = 0.0;
  double bounties_won = 0.0;
  std::int64_t bounty_count = 0;

  friend bool operator==(const TournamentEntryFields&, const TournamentEntryFields&) = default;
};

}  // namespace chiplore::models
