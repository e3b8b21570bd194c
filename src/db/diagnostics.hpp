// Figures about the database for the diagnostics text: row counts, the
// schema version and the disk space of the file with its "-wal" and "-shm".
#pragma once

#include <cstdint>
#include <filesystem>

#include "chiplore/error.hpp"
#include "db/database.hpp"
#include "models/database_stats.hpp"

namespace chiplore::db {

Result<models::DatabaseStats> diagnostics_counts(const Database& db);

// The file's length from its metadata; 0 when it cannot be read.
std::uint64_t file_size_or_zero(const std::filesystem::path& path) noexcept;

}  // namespace chiplore::db
