// Records of an import's plan, progress and totals, of a maintenance answer
// and of a user's correction of one tournament entry, with their JSON forms
// (camelCase keys, every key written in field order, absent values as null).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>


#include "chiplore/error.hpp"
#include "chiplore/json.hpp"
#include "models/tournament_entry.hpp"

namespace chiplore::models {

// The date range of an import, as the page sends it.
struct ImportOptions {
  std::string range;                      // "all", "30d", "90d", "1y", "custom" or other
  std::optional<std::int64_t> days;       // used for a range word that is none of the five
  std::optional<std::string> start_date;  // "%Y-%m-%d", for "custom"
  std::optional<std::string> end_date;    // "%Y-%m-%d", for "custom"

  bool operator==(const ImportOptions&) const = default;
};

// The plan of an import.
struct ImportEstimate {
  std::uint32_t files_seen = 0;
  std::uint32_t eligible_files = 0;
  std::uint32_t hand_history_files = 0;
  std::uint32_t tournament_summary_files = 0;
  std::uint32_t skipped_by_date = 0;
  std::uint64_t total_bytes = 0;
  std::uint32_t estimated_seconds = 0;
  std::vector<std::string> warnings;

  bool operator==(const ImportEstimate&) const = default;
};

// The totals of an import, of one file or of one watcher batch.
struct ImportSummary {
  std::uint32_t files_seen = 0;
  std::uint32_t files_imported = 0;
  std::uint32_t hands_imported = 0;
  std::uint32_t summaries_imported = 0;
  std::vector<std::string> errors;

  bool operator==(const ImportSummary&) const = default;
};

// The state of the running (or last) manual import.
struct ImportProgress {
  bool running = false;
  bool cancelled = false;
  std::optional<std::string> started_at;
  std::optional<std::string> finished_at;
  std::uint32_t files_total = 0;
  std::uint32_t files_processed = 0;
  std::optional<std::string> current_path;
  ImportSummary summary;
  std::optional<ImportEstimate> estimate;

  bool operator==(const ImportProgress&) const = default;
};

// The answer of a backup, export or restore.
struct MaintenanceResult {
  std::string message;
  std::optional<std::string> path;

  bool operator==(const MaintenanceResult&) const = default;
};

// One tournament entry as the user corrected it.
struct TournamentAdjustment : TournamentEntryFields {
  std::optional<std::string> start_time;
  std::optional<std::string> end_time;

  bool operator==(const TournamentAdjustment&) const = default;
};

// JSON forms. The page sends ImportOptions and TournamentAdjustment (read
// from an object or an array in field order); the others are only written.
void write_json(json::Writer& w, const ImportOptions& o);
void write_json(json::Writer& w, const ImportEstimate& e);
void write_json(json::Writer& w, const ImportSummary& s);
void write_json(json::Writer& w, const ImportProgress& p);
void write_json(json::Writer& w, const MaintenanceResult& m);
void write_json(json::Writer& w, const TournamentAdjustment& a);
Result<void> read_json(const json::Value& v, ImportOptions& o);
Result<void> read_json(const json::Value& v, TournamentAdjustment& a);

// Adds part's counters to total's (wrapping 32-bit sums) and moves part's
// errors, in order, to the end of total's.
void merge_import_summary(ImportSummary& total, ImportSummary&& part);

}  // namespace chiplore::models
