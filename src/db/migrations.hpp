// Version-driven migrations of older files up to the current schema version.
// The caller holds the connection lock; init_schema is the only caller.
#pragma once

#include <cstdint>

#include "chiplore/error.hpp"
#include "db/sqlite.hpp"

namespace chiplore::db {

Result<std::int64_t> read_user_version(Connection& conn);
// Runs inside the caller's transaction; true when a VACUUM is due, which
// the caller runs once that transaction is committed.
Result<bool> run_migrations(Connection& conn);

}  // namespace chiplore::db
