/*
 * Reads and writes the configuration as one settings row, falling back to the defaults where no
 * usable document is stored.
 */
#include "db/config_store.hpp"

namespace chiplore::db {

Result<models::AppConfig> load_config_from(Connection& conn) {
  auto value = conn.query_value<std::optional<std::string>>("SELECT value FROM settings WHERE key = 'app_config'");
  if (!value) return fail(std::move(value.error()));
  // The outer optional is empty when there is no row, the inner one when the value is NULL.
  if (!*value || !**value) return models::default_app_config();
  auto config = models::deserialize_app_config(***value);
  // A document that cannot be read means the defaults, without complaint.
  if (!config) return models::default_app_config();
  return std::move(*config);
}

Result<models::AppConfig> load_config(const Database& db) {
  auto guard = lock_connection(db);
  if (!guard) return fail(std::move(guard.error()));
  // The guard is already held here, so the work goes to the variant that takes no lock.
  return load_config_from(guard->connection());
}

Result<void> save_config_row(const Database& db, const models::AppConfig& config) {
  // Serialized before locking, which keeps the connection free during that work.
  const std::string text = models::serialize_app_config_pretty(config);
  auto guard = lock_connection(db);
  if (!guard) return fail(std::move(guard.error()));
  auto done = guard->execute(
      "INSERT INTO settings (key, value) VALUES ('app_config', ?1)\n"
      "             ON CONFLICT(key) DO UPDATE SET value = excluded.value",
      text);
  if (!done) return fail(std::move(done.error()));
  return {};
}

}  // namespace chiplore::db
