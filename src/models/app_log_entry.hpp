// One entry of the application log (maintenance events, the page's error
// reports). JSON form with camelCase keys, details null when absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "chiplore/json.hpp"

namespace chiplore::models {

struct AppLogEntry {
  std::int64_t id = 0;
  std::string at;
  std::string level;
  std::string source;
  std::string message;
  std::optional<std::string> details;

  bool operator==(const AppLogEntry&) const = default;
};

void write_json(json::Writer& writer, const AppLogEntry& entry);

}  // namespace chiplore::models
