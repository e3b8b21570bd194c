// Planning a manual import: checking the configuration, finding the ".txt"
// files of both folders in the chosen date range, estimating the work.
// Planning reads directory entries and metadata only, never file contents.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "chiplore/error.hpp"
#include "ingest/file_kind.hpp"
#include "models/app_config.hpp"
#include "models/import_records.hpp"

namespace chiplore::ingest {

struct PlannedFile {
  std::filesystem::path path;
  ImportFileKind kind;

  bool operator==(const PlannedFile&) const = default;
};

// The files of a manual import in path order, and the plan's estimate.
struct ImportPlan {
  std::vector<PlannedFile> files;
  models::ImportEstimate estimate;
};

// Both ends included.
struct DateWindow {
  std::chrono::sys_days start;
  std::chrono::sys_days end;
};

// The first failing check: player name, then each folder set and existing.
Result<void> validate_import_config(const models::AppConfig& config);

// Validates, scans the hand-history folder then the summary folder, sorts
// the files by path and fills the estimate. `today` is the current UTC date.
Result<ImportPlan> plan_import(const models::AppConfig& config, const models::ImportOptions& options);
Result<ImportPlan> plan_import(const models::AppConfig& config, const models::ImportOptions& options,
                               std::chrono::sys_days today);

// The window of file dates the options ask for; none means every file.
std::optional<DateWindow> import_window(const models::ImportOptions& options, std::chrono::sys_days today);

// (date minus `days` days, date).
DateWindow days_before(std::chrono::sys_days date, std::int64_t days);

// Appends the folder's planned files of this kind and counts them in the estimate.
void scan_import_directory(const std::filesystem::path& folder, ImportFileKind kind,
                           const std::optional<DateWindow>& window, std::vector<PlannedFile>& files,
                           models::ImportEstimate& estimate);

// The date written in a file name ("HH20240105 ..."), if any.
std::optional<std::chrono::sys_days> date_from_file_name(std::string_view name);

// ceil(files x 0.035 + bytes / 2,250,000) seconds, 0 for no file, at least 1 otherwise.
std::uint32_t estimate_seconds(std::uint64_t files, std::uint64_t bytes);

// The current UTC date.
std::chrono::sys_days today_utc();

}  // namespace chiplore::ingest
