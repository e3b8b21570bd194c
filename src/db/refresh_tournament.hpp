// Recomputes what a tournament's hands say about it: hand count, last hand
// time, bounties and last stack go onto one representative entry (the best
// finishing place, else the highest entry number), every other entry gets
// zeros; missing end times are filled and every entry's accounting day is
// rewritten.
//
//   auto guard = lock_connection(db);
//   auto tx = Transaction::begin(guard->connection());
//   ... write hands or entries of tournament "3712345678" ...
//   if (auto done = refresh_tournament(guard->connection(), "3712345678"); !done) return fail(done.error());
//   tx->commit();
//
// Takes no lock and begins no transaction: the caller holds the connection
// and has a transaction open, which it rolls back when this fails.
#pragma once

#include <string_view>

#include "chiplore/error.hpp"
#include "db/sqlite.hpp"

namespace chiplore::db {

Result<void> refresh_tournament(Connection& conn, std::string_view tournament_id);

}  // namespace chiplore::db
