// Hand-level records the page reads: one hand of the hands list, one point of
// a tournament's chip history and one hand of the EV timeline.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "chiplore/json_writer.hpp"

namespace chiplore::models {

struct HandRow {
  std::string hand_id;
  std::string tournament_id;
  std::optional<std::string> table_id;
  std::optional<std::string> played_at;
  std::optional<std::string> hero_name;
  double initial_stack = 0.0;
  double ending_stack = 0.0;
  double net_chips = 0.0;
  std::optional<double> net_ev_chips;
  double stack_bb = 0.0;
  double bounty_won = 0.0;
  bool was_all_in = false;
  std::string winners;
  std::optional<std::string> source_path;

  friend bool operator==(const HandRow&, const HandRow&) = default;
};

// The hero's stack after one hand.
struct ChipPoint {
  std::string t;
  double chips = 0.0;
  double bb = 0.0;
  std::string hand_id;

  friend bool operator==(const ChipPoint&, const ChipPoint&) = default;
};

struct EvPoint {
  std::string played_at;
  std::string hand_id;
  std::string tournament_id;
  double actual_bb = 0.0;
  std::optional<double> ev_bb;
  double actual_chips = 0.0;
  std::optional<double> ev_chips;
  bool was_all_in = false;

  friend bool operator==(const EvPoint&, const EvPoint&) = default;
};

// JSON forms: one compact object per record, keys in field order.
void write_hand_row(json::Writer& w, const HandRow& row);
void write_chip_point(json::Writer& w, const ChipPoint& point);
void write_ev_point(json::Writer& w, const EvPoint& point);

inline void write_json(json::Writer& w, const HandRow& row) { write_hand_row(w, row); }
inline void write_json(json::Writer& w, const ChipPoint& point) { write_chip_point(w, point); }
inline void write_json(json::Writer& w, const EvPoint& point) { write_ev_point(w, point); }

}  // namespace chiplore::models
