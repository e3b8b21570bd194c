// The page's hand-level reads: the newest hands (optionally searched), a
// tournament's chip history and the EV timeline. Each holds the connection
// once, for its whole run, so a list is one consistent reading.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chiplore/error.hpp"
#include "db/database.hpp"
#include "models/hand_rows.hpp"

namespace chiplore::db {

// Newest hands first by COALESCE(played_at, imported_at), at most `limit`.
// A search that is not blank after trimming keeps the hands whose id,
// tournament id, hero name or winners contain it (SQL LIKE, wildcards kept).
Result<std::vector<models::HandRow>> list_hands(const Database& db, std::int64_t limit,
                                                const std::optional<std::string>& search);

// One result row of the hands-list selection, columns in HandRow order.
Result<models::HandRow> hand_row_from_sql(const Statement& row);

// The tournament's timed hands, oldest first: the newest `limit` of them.
Result<std::vector<models::ChipPoint>> chip_history(const Database& db, std::string_view tournament_id,
                                                    std::int64_t limit);

// The newest hands with an EV value inside the optional played-at bounds
// (inclusive, compared as text), returned oldest first. The limit is kept
// within 1 to 50000.
Result<std::vector<models::EvPoint>> ev_timeline(const Database& db, std::int64_t limit,
                                                 const std::optional<std::string>& start,
                                                 const std::optional<std::string>& end);

}  // namespace chiplore::db
