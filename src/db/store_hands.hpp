// Writes the hands of one hand-history file in one transaction.
//
//   auto written = store_hands(db, hands);   // Result<std::size_t>
//
// A hand whose stored source hash equals its own is skipped and not counted
// (a stored NULL hash counts as different). Every other hand keeps its
// tournament's entry 1 up to date as a placeholder until a summary supplies
// the real values, and is written or rewritten with its seats, actions,
// results and bounty awards. Each touched tournament is refreshed once at the
// end. A failing statement rolls the whole list back and is returned as
// SQLite reports it. An empty list returns 0 without touching the database.
#pragma once

#include <cstddef>
#include <vector>

#include "chiplore/error.hpp"
#include "db/database.hpp"
#include "models/stored_hand.hpp"

namespace chiplore::db {

Result<std::size_t> store_hands(const Database& db, const std::vector<models::StoredHand>& hands);

}  // namespace chiplore::db
