// The user's settings, stored as one JSON document (camelCase keys).
//
//   AppConfig config = default_app_config();
//   std::string text = serialize_app_config(config);          // compact
//   Result<AppConfig> back = deserialize_app_config(text);      // refuses bad documents
//   Result<AppConfig> arg = deserialize_app_config_value(v);    // a command's parsed argument
//
// Reading needs heroName and watcherEnabled; timezone, dayBoundaryHour,
// baseCurrency and buyInLevels take their defaults when absent (never when
// null); absent folders are none. The array form holds the values in field
// order, at least the first four.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chiplore/error.hpp"
#include "chiplore/json.hpp"

namespace chiplore::models {

inline constexpr std::string_view kDefaultTimezone = "America/New_York";
inline constexpr std::uint8_t kDefaultDayBoundaryHour = 3;

struct AppConfig {
  std::string hero_name;
  std::optional<std::string> hand_history_dir;
  std::optional<std::string> tournament_summary_dir;
  bool watcher_enabled = true;
  std::string timezone{kDefaultTimezone};
  std::uint8_t day_boundary_hour = kDefaultDayBoundaryHour;
  std::string base_currency = "USD";
  std::vector<double> buy_in_levels{11, 55, 162, 215, 530, 1050};

  bool operator==(const AppConfig&) const = default;
};

AppConfig default_app_config();

// Index of the field a JSON key names (0 to 7), or 8 for a key to skip.
std::size_t app_config_field(std::string_view key) noexcept;

Result<AppConfig> deserialize_app_config(std::string_view text);
Result<AppConfig> deserialize_app_config_value(const json::Value& value);

std::string serialize_app_config(const AppConfig& config);
void write_app_config(json::Writer& writer, const AppConfig& config);
// The stored layout: one key per line, two-space indentation.
std::string serialize_app_config_pretty(const AppConfig& config);

// Hooks for the JSON layer (lists, optionals and nesting in other records).
void write_json(json::Writer& writer, const AppConfig& config);
Result<void> read_json(const json::Value& value, AppConfig& config);

}  // namespace chiplore::models
