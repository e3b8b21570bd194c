// The import ledger (one row per source file), the import event feed (the
// newest 500 kept) and the application log (the newest 1000 kept). Each call
// takes the connection lock for its whole run.
//
//   add_import_event(db, "hand_history", path, "ok", "imported 48 hands");
//   add_app_log(db, "info", "database-backup", "database backup created", backup_path);
//   auto newest = list_import_events(db, 100);   // newest first
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chiplore/error.hpp"
#include "db/database.hpp"
#include "models/app_log_entry.hpp"
#include "models/import_event.hpp"

namespace chiplore::db {

inline constexpr int kImportEventsKept = 500;
inline constexpr int kAppLogsKept = 1000;

// Ledger statuses. A file's import runs in several transactions, so its row
// says "importing" (size and time 0) before the first of them and gets one
// of the three final statuses at the end; a row left "importing" is a file
// cut short by a crash, a kill or a power cut, to be imported again.
inline constexpr std::string_view kLedgerImporting = "importing";
// A file the watcher was told of (a change arrived) and has not imported
// yet; marked when the change arrives, so a quit or a crash before the
// import leaves it to the next start. Its size and time stay as they were.
inline constexpr std::string_view kLedgerQueued = "queued";
inline constexpr std::string_view kLedgerOk = "ok";
inline constexpr std::string_view kLedgerPartial = "partial";  // errors, but something stored
inline constexpr std::string_view kLedgerError = "error";      // errors, nothing stored

// Inserts the file's ledger row or replaces all its other columns.
Result<void> upsert_file_import(const Database& db, const std::filesystem::path& path, std::string_view kind,
                                std::int64_t last_size, std::int64_t modified_ms, std::string_view status,
                                std::optional<std::string_view> error);

// The paths whose ledger row is not complete (any status but the three final
// ones), sorted by their text.
Result<std::vector<std::filesystem::path>> unfinished_ledger_paths(const Database& db);
bool ledger_unfinished(const Database& db, const std::filesystem::path& path);

// Marks the files "queued", in one transaction: a new row gets size and time
// 0, an existing one keeps them.
Result<void> mark_files_queued(const Database& db, std::string_view kind,
                               const std::vector<std::filesystem::path>& files);

// Removes the rows of these files that are not complete: their files are
// gone, so nothing is left to finish. Complete rows stay.
Result<void> forget_unfinished(const Database& db, const std::vector<std::filesystem::path>& files);

// `path` may also be a text that is no path ("<watcher>", "id:entry").
Result<void> add_import_event(const Database& db, std::string_view kind, const std::filesystem::path& path,
                              std::string_view status, std::string_view message);

Result<void> add_app_log(const Database& db, std::string_view level, std::string_view source,
                         std::string_view message, std::optional<std::string_view> details);

Result<std::vector<models::ImportEvent>> list_import_events(const Database& db, std::int64_t limit);
Result<std::vector<models::AppLogEntry>> list_app_logs(const Database& db, std::int64_t limit);

// A path as stored text: ill-formed UTF-8 becomes U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace chiplore::db
