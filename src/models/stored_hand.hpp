// One parsed hand as the import hands it to the database, with its seats,
// actions, results and bounty awards. Plain records: the import fills them,
// store_hands only reads them. Absent optional values are stored as NULL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace chiplore::models {

// One hand_players row.
struct StoredSeat {
  std::int64_t seat_number = 0;
  std::string screen_name;
  double initial_stack = 0.0;                 // chips
  std::optional<double> initial_bounty;       // money
  bool is_hero = false;
};

// One hand_actions row.
struct StoredAction {
  std::int64_t sequence = 0;                  // place of the action in the hand
  std::string street;                         // a Street name, such as "Preflop"
  std::string player;
  std::string action_type;                    // an ActionType name, such as "RaiseAllIn"
  std::optional<double> amount;               // chips
};

// One hand_results row.
struct StoredResult {
  std::string screen_name;
  double ending_stack = 0.0;
  double net_result_chips = 0.0;
  std::optional<double> ending_bounty;
  std::optional<double> net_result_bounty;
  std::int64_t bounties_won_count = 0;
};

// One bounty_awards row.
struct StoredBountyAward {
  std::string winner;
  std::string eliminated;
  double amount = 0.0;                        // money
};

struct StoredHand {
  // The hands row, in column order.
  std::string hand_id;                        // never empty
  std::string tournament_id;                  // never empty
  std::optional<std::string> table_id;
  std::optional<std::string> played_at;       // UTC RFC 3339; also the placeholder's start time
  std::optional<std::string> hero_name;
  double initial_stack = 0.0;
  double ending_stack = 0.0;
  double net_chips = 0.0;
  std::optional<double> net_ev_chips;
  double big_blind = 0.0;
  std::optional<double> net_bb;
  std::optional<double> net_ev_bb;
  double stack_bb = 0.0;
  double bounty_won = 0.0;
  bool was_all_in = false;
  std::string winners;                        // joined by ", "
  std::string source_path;                    // also the source path of a new placeholder entry
  std::string source_hash;                    // 16 lower-case hex digits of FNV-1a over the block

  // The placeholder tournament entry (entry 1) kept for the hand's tournament.
  std::string tournament_name;                // "Tournament #" + tournament_id
  std::optional<std::string> game_type;
  double buyin_prizepool = 0.0;
  double buyin_bounty = 0.0;
  double buyin_fee = 0.0;
  double buyin_total = 0.0;
  std::string currency = "USD";               // "USD", "EUR", "GBP" or "CAD"

  std::vector<StoredSeat> players;
  std::vector<StoredAction> actions;
  std::vector<StoredResult> results;
  std::vector<StoredBountyAward> bounty_awards;
};

}  // namespace chiplore::models
