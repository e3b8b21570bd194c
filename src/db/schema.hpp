// The database schema: tables, indexes, the lifetime totals with their
// triggers, the column upgrades of older files and the tournaments view.
// init_schema runs at every open and after a restore; every step is safe
// to repeat.
//
//   if (auto done = init_schema(db); !done) return fail(done.error());
#pragma once

#include <string_view>

#include "chiplore/error.hpp"
#include "db/database.hpp"
#include "db/sqlite.hpp"

namespace chiplore::db {

inline constexpr int kSchemaVersion = 5;

// Takes the connection mutex itself for its whole run.
Result<void> init_schema(const Database& db);
// The same on a connection the caller holds. Every step runs in one
// transaction: a file that cannot be brought to the current schema is left
// exactly as it was.
Result<void> init_schema(Connection& conn);

// Adds `column` with `declaration` to `table` unless the table has it. The
// names go into the statement text, so callers pass only fixed names.
Result<void> ensure_column(Connection& conn, std::string_view table, std::string_view column,
                           std::string_view declaration);

// Deletes the seats, actions, results and bounty awards whose hand is not
// stored. A file written with foreign keys off (by another program, or an
// older version) can hold them; the import inserts a new hand's rows without
// deleting first, so they would collide with, or be counted for, a hand
// stored again under that id. Run after a restore and when migrating.
Result<void> clear_orphaned_hand_rows(Connection& conn);

// Applies the six connection settings (journal, foreign keys, ...) in order.
Result<void> apply_connection_settings(Connection& conn);
// The first of them, the write-ahead journal, alone; and the other five.
// Opening sets the journal last, once the schema steps have succeeded, so a
// file that cannot be used keeps its own journal mode.
Result<void> apply_journal_setting(Connection& conn);
Result<void> apply_settings_but_journal(Connection& conn);

}  // namespace chiplore::db
