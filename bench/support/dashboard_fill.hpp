// The database the dashboard and command benchmarks read: N tournament
// entries over two years with their hands and seats, a few live, some in
// euros and pounds, and one long tournament of 1,000 hands.
#pragma once

#include <cstdint>
#include <string_view>

#include "db/database.hpp"

namespace chiplore::bench {

inline constexpr std::string_view kLongTournament = "9000000001";
inline constexpr int kLongTournamentHands = 1000;

// Fills an open, empty database in one transaction; exits on a failure.
void fill_dashboard_database(const db::Database& db, std::int64_t entries, int hands_per_entry);

}  // namespace chiplore::bench
