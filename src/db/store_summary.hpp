// Stores an imported tournament summary as one tournaments row per entry of
// the player.
//
//   auto written = store_summary(db, summary, path, json_text);   // Result<std::size_t>
//
// An entry whose stored summary text equals json_text byte for byte is left
// alone. An entry the user corrected keeps its values: only its summary text,
// source path and time stamp follow the new summary, and it is not counted.
// Every other entry is inserted or rewritten in full and counted; when any
// was, the tournament is refreshed. All in one transaction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chiplore/error.hpp"
#include "db/database.hpp"
#include "db/sqlite.hpp"
#include "tournament_summary_core/summary.hpp"

namespace chiplore::db {

// One entry of a summary as it is stored.
struct SummaryEntryRow {
  std::optional<std::int64_t> finish_position;
  std::string status;  // "Live" or "Finished"
  std::int64_t entry_number = 1;
  double prize_amount = 0.0;
};

// The entry rows of a summary: one per element of its entries list, or one
// made from the summary itself when the list is empty. Entry number 0 is
// taken as 1.
std::vector<SummaryEntryRow> summary_entry_rows(const tsum::TournamentSummary& summary);

// The values a summary gives every entry of its tournament alike.
struct SummaryTournamentValues {
  std::string name;  // tournament type, else game type, else "Tournament #<id>"
  std::optional<std::string> game_type;
  std::optional<std::string> tournament_type;
  double buyin_prizepool = 0.0;
  double buyin_bounty = 0.0;
  double buyin_fee = 0.0;
  double buyin_total = 0.0;
  std::string currency;
  std::optional<std::int64_t> total_players;
  std::optional<std::string> start_time;
  std::optional<std::string> end_time;
};

SummaryTournamentValues summary_tournament_values(const tsum::TournamentSummary& summary,
                                                  std::string_view tournament_id);

// Rewrites every column a summary owns of one existing entry and clears its
// corrected mark; the hand figures and the accounting day stay. Gives the
// number of changed rows. The caller holds the lock.
Result<std::int64_t> rewrite_summary_entry(Connection& conn, std::string_view tournament_id,
                                           const SummaryTournamentValues& values, const SummaryEntryRow& row,
                                           std::string_view summary_json, std::string_view source_path,
                                           std::string_view updated_at);

// Takes the connection mutex itself. Fails with "summary did not include a
// tournament id" before touching the database when the summary has none.
Result<std::size_t> store_summary(const Database& db, const tsum::TournamentSummary& summary,
                                  const std::filesystem::path& path, std::string_view json_text);

}  // namespace chiplore::db
