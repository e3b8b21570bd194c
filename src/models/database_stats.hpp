// Figures about the database file for the diagnostics text.
#pragma once

#include <cstdint>

namespace chiplore::models {

struct DatabaseStats {
  std::int64_t tournaments = 0;  // rows of the tournament view
  std::int64_t hands = 0;
  std::int64_t import_events = 0;
  std::int64_t app_logs = 0;
  std::uint64_t bytes = 0;  // the file with its "-wal" and "-shm" files
  std::int64_t user_version = 0;

  friend bool operator==(const DatabaseStats&, const DatabaseStats&) = default;
};

}  // namespace chiplore::models
