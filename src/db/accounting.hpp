// Accounting days: the date, in the configured zone, on which a tournament
// entry counts, with the day starting at the configured hour.
//
//   auto settings = load_accounting_settings(conn);   // caller holds the lock
//   auto day = accounting_date_for("2025-03-02T06:30:00Z", settings->zone,
//                                  settings->day_boundary_hour);   // "2025-03-01"
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "chiplore/error.hpp"
#include "db/database.hpp"
#include "db/sqlite.hpp"
#include "models/app_config.hpp"

namespace date {
class time_zone;
}

namespace chiplore::db {

struct AccountingSettings {
  const date::time_zone* zone = nullptr;  // never null once loaded
  std::uint8_t day_boundary_hour = models::kDefaultDayBoundaryHour;
};

// The zone of that exact name (canonical or link), else America/New_York.
const date::time_zone* zone_or_default(std::string_view name);

// The "%Y-%m-%d" local date of the instant (an RFC 3339 date-time, or
// "%Y-%m-%dT%H:%M:%S" without offset read as UTC, of any four-digit year)
// moved back by the boundary hours; none when the text is not an instant.
std::optional<std::string> accounting_date_for(std::string_view instant, const date::time_zone* zone,
                                               std::uint8_t day_boundary_hour);

// The zone and hour of the stored configuration (defaults when there is none
// or it cannot be read). Takes no lock.
Result<AccountingSettings> load_accounting_settings(Connection& conn);

// Rewrites `accounting_date` of every entry (or only of those without one)
// in one transaction; gives the number of rows handled. Takes no lock.
Result<std::uint64_t> recompute_accounting_dates(Connection& conn, bool only_missing);

// The same over every entry, under the lock.
Result<std::uint64_t> recompute_all_accounting_dates(const Database& db);

}  // namespace chiplore::db
