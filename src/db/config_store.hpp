// The configuration's storage: one JSON document in `settings` under
// "app_config".
//
//   auto config = load_config(db);            // defaults when none is stored
//   auto saved = save_config_row(db, *config);
#pragma once

#include "chiplore/error.hpp"
#include "db/database.hpp"
#include "models/app_config.hpp"

namespace chiplore::db {

// The stored record; no row, NULL or an unreadable document gives the
// default record silently (the row is left as it is). Database failures are
// errors. Takes the lock.
Result<models::AppConfig> load_config(const Database& db);

// The same on a connection whose lock the caller already holds.
Result<models::AppConfig> load_config_from(Connection& conn);

// Stores the record (inserted or replaced) in its pretty layout. Takes the lock.
Result<void> save_config_row(const Database& db, const models::AppConfig& config);

}  // namespace chiplore::db
