// The database the dashboard and command benchmarks read: N tournament
// entries over two years with their hands and seats, a few live, some in
// euros and pounds, and one long tournament of 1,000 hands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "db/database.hpp"

namespace chiplore::bench {

inline constexpr std::string_view kLongTournament = "9000000001";
inline constexpr int kLongTournamentHands = 1000;

// Fills an open, empty database in one transaction; exits on a failure. The
// first `recent` entries (at most all of them) are finished ones of the last
// two days, the player's current session, whatever the length of the history
// before it, which then ends three days before now.
void fill_dashboard_database(const db::Database& db, std::int64_t entries, int hands_per_entry,
                             std::int64_t recent = 0);

// A desktop data folder (XDG_DATA_HOME) holding such a database, set up as a
// player with years of history would have it: a name and both folders (empty
// ones under `data_home`), so the window opens on Live, not on the Import
// view of a first start. A folder filled before is kept as it is; its
// settings are written again.
void fill_data_home(const std::filesystem::path& data_home, std::int64_t entries, int hands_per_entry,
                    std::int64_t recent = 0);

// The options of the benchmarks over this database.
struct FillOptions {
  std::int64_t entries = 10'000;
  int hands_per_entry = 20;
  int runs = 1;
  std::filesystem::path dir;  // empty: a temporary folder of the program's own
};

// Reads --entries, --hands-per-entry, --runs and, where allow_dir is set,
// --dir; a bad option ends the program (support/die.hpp).
FillOptions parse_fill_options(int argc, char** argv, int default_runs, bool allow_dir);

}  // namespace chiplore::bench
