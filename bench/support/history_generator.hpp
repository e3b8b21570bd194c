// A made-up player's PokerStars folders: hand histories (one file per
// tournament and table, ten seats, rising blinds, bounties, all-ins and
// eliminations) and tournament summaries (with re-entries). The same options
// always give the same files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace chiplore::bench {

struct HistoryOptions {
  std::filesystem::path out;  // gets "hand-histories" and "tournament-summaries"
  long tournaments = 0;
  long hands = 0;  // per tournament; above 20 they are spread over two tables (files)
  std::string hero;
  std::uint64_t seed = 1;
  // Every table's hands in one hand-history file ("HH all tables.txt")
  // instead of a file per table, as a player's merged export would be.
  bool one_file = false;
};

struct HistoryCounts {
  long tournaments = 0;
  long hands = 0;
};

HistoryCounts write_history(const HistoryOptions& options);

}  // namespace chiplore::bench
