/*
 * Gathers the row counts and the schema version under one hold of the connection, then adds up the
 * file lengths from the file system.
 */
#include "db/diagnostics.hpp"

#include <system_error>
#include <utility>

#include "db/row_reader.hpp"

namespace chiplore::db {

std::uint64_t file_size_or_zero(const std::filesystem::path& path) noexcept {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // On failure file_size returns the largest value of its type, so the error code has to decide
  // before the size is used.
  return ec ? 0 : static_cast<std::uint64_t>(size);
}

Result<models::DatabaseStats> diagnostics_counts(const Database& db) {
  auto guard = lock_connection(db);
  if (!guard) return fail(std::move(guard.error()));
  models::DatabaseStats stats;
  {
    // One statement with four subqueries, so the counts come from the same reading of the
    // database.
    auto stmt = guard->query(
        "SELECT (SELECT COUNT(*) FROM v_tournaments), (SELECT COUNT(*) FROM hands), "
        "(SELECT COUNT(*) FROM import_events), (SELECT COUNT(*) FROM app_logs)");
    if (!stmt) return fail(std::move(stmt.error()));
    auto row = (*stmt)->step();
    if (!row) return fail(std::move(row.error()));
    if (!*row) return fail("Query returned no rows");
    RowReader r(stmt->get());
    r(0, stats.tournaments)(1, stats.hands)(2, stats.import_events)(3, stats.app_logs);
    if (!r.ok()) return fail(r.take_error());
  }
  auto version = guard->query_value<std::int64_t>("PRAGMA user_version");
  if (!version) return fail(std::move(version.error()));
  stats.user_version = version->value_or(0);

  const std::string base = db.path().string();
  // An absent side file adds 0: a 4096-byte database without "-wal" and "-shm" gives 4096.
  stats.bytes = file_size_or_zero(db.path()) + file_size_or_zero(base + "-wal") + file_size_or_zero(base + "-shm");
  return stats;
}

}  // namespace chiplore::db
