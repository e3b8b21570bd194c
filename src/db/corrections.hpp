// The user's repairs of tournament entries, and starting over: correct one
// entry, reset it to its imported summary, delete it, or clear all imported
// data. The reset, the delete and the clearing take a labelled backup first.
//
//   if (auto done = adjust_tournament_row(db, adjustment); !done) return fail(done.error());
//
// Each change is one transaction. Once it has committed the call succeeds,
// even when the import event written afterwards cannot be stored.
#pragma once

#include <cstdint>
#include <string_view>

#include "chiplore/error.hpp"
#include "db/database.hpp"
#include "models/import_records.hpp"

namespace chiplore::db {

Result<void> adjust_tournament_row(const Database& db, const models::TournamentAdjustment& adjustment);
Result<void> reset_tournament_row(const Database& db, std::string_view tournament_id, std::int64_t entry_number);
Result<void> delete_tournament_row(const Database& db, std::string_view tournament_id, std::int64_t entry_number);

// Removes hands (with their detail), tournaments, the import ledger and the
// import events and zeroes the lifetime totals, all or nothing. The
// configuration, the application log and the backups stay.
Result<void> clear_all_data(const Database& db);

}  // namespace chiplore::db
