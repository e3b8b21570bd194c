/*
 * Writes and reads the import ledger, which holds one row per path, and two capped logs, the
 * import events and the application log. mark_files_queued enters files as queued and
 * upsert_file_import stores a status with the file's size and time. A row whose status is none of
 * the three final ones counts as unfinished and can be listed, tested for or dropped. The log
 * writers trim their table after each insert. The functions that take a Database lock the
 * connection themselves, so they must not be called while a guard is held.
 */
#include "db/import_log.hpp"

#include <fmt/format.h>

#include "chiplore/utf8.hpp"
#include "db/clock.hpp"

namespace chiplore::db {
namespace {

// Moves a good value into `out` and reduces the result to success or error, so that columns of
// different types can stand in one list.
template <class T>
Result<void> take(Result<T> value, T& out) {
  if (!value) return fail(std::move(value.error()));
  out = std::move(*value);
  return {};
}

Result<models::ImportEvent> read_event(const Statement& s) {
  models::ImportEvent e;
  // The columns are read in the order written, all of them before the first check, and the loop
  // then returns the first error. The list's elements are const, so `auto r` makes a copy that the
  // error can be moved out of.
  for (auto r : {take(s.column<std::int64_t>(0), e.id), take(s.column<std::string>(1), e.at),
                 take(s.column<std::string>(2), e.kind), take(s.column<std::string>(3), e.path),
                 take(s.column<std::string>(4), e.status), take(s.column<std::string>(5), e.message)}) {
    if (!r) return fail(std::move(r.error()));
  }
  return e;
}

Result<models::AppLogEntry> read_log(const Statement& s) {
  models::AppLogEntry e;
  // Works as in read_event. `details` is read as an optional, so an entry can go without them.
  for (auto r : {take(s.column<std::int64_t>(0), e.id), take(s.column<std::string>(1), e.at),
                 take(s.column<std::string>(2), e.level), take(s.column<std::string>(3), e.source),
                 take(s.column<std::string>(4), e.message),
                 take(s.column<std::optional<std::string>>(5), e.details)}) {
    if (!r) return fail(std::move(r.error()));
  }
  return e;
}

Result<std::filesystem::path> read_path(const Statement& s) {
  auto text = s.column<std::string>(0);
  if (!text) return fail(std::move(text.error()));
  return std::filesystem::path(std::move(*text));
}

// Runs a SELECT whose one parameter is the row limit and turns each row into a `Row` through
// `read`. The connection is held until the last row is read, and an error midway drops the rows
// gathered.
template <class Row>
Result<std::vector<Row>> list(const Database& db, std::string_view sql, std::int64_t limit,
                              Result<Row> (*read)(const Statement&)) {
  auto guard = lock_connection(db);
  if (!guard) return fail(std::move(guard.error()));
  auto stmt = guard->query(sql, limit);
  if (!stmt) return fail(std::move(stmt.error()));
  std::vector<Row> rows;
  for (;;) {
    auto more = (*stmt)->step();
    if (!more) return fail(std::move(more.error()));
    if (!*more) break;
    auto row = read(**stmt);
    if (!row) return fail(std::move(row.error()));
    rows.push_back(std::move(*row));
  }
  return rows;
}

}  // namespace

// Paths are stored and looked up in this one form, so the same file meets its own ledger row
// again.
std::string path_text(const std::filesystem::path& path) { return utf8::to_valid(path.native()); }

Result<void> upsert_file_import(const Database& db, const std::filesystem::path& path, std::string_view kind,
                                std::int64_t last_size, std::int64_t modified_ms, std::string_view status,
                                std::optional<std::string_view> error) {
  auto guard = lock_connection(db);
  if (!guard) return fail(std::move(guard.error()));
  // The path is the key: a second call for the same path replaces the other columns, and leaving
  // `error` out clears an earlier error.
  auto done = guard->execute(
      "INSERT INTO file_imports (path, kind, last_size, modified_ms, last_seen_at, status, error) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
      "ON CONFLICT(path) DO UPDATE SET kind = excluded.kind, last_size = excluded.last_size, "
      "modified_ms = excluded.modified_ms, last_seen_at = excluded.last_seen_at, "
      "status = excluded.status, error = excluded.error",
      path_text(path), kind, last_size, modified_ms, now_rfc3339(), status, error);
  if (!done) return fail(std::move(done.error()));
  return {};
}

Result<std::vector<std::filesystem::path>> unfinished_ledger_paths(const Database& db) {
  // The statuses are constants, formatted into the text once, on the first call. The limit stays a
  // parameter because list() binds one.
  static const std::string sql = fmt::format(
      "SELECT path FROM file_imports WHERE status NOT IN ('{}', '{}', '{}') ORDER BY path LIMIT ?1", kLedgerOk,
      kLedgerPartial, kLedgerError);
  return list<std::filesystem::path>(db, sql, -1, read_path);  // a negative limit is none
}

// A failed lock or query answers false, the same as a path with no row or with a final status, so
// a caller cannot tell these cases apart.
bool ledger_unfinished(const Database& db, const std::filesystem::path& path) {
  static const std::string sql = fmt::format(
      "SELECT COUNT(*) FROM file_imports WHERE path = ?1 AND status NOT IN ('{}', '{}', '{}')", kLedgerOk,
      kLedgerPartial, kLedgerError);
  auto guard = lock_connection(db);
  if (!guard) return false;
  auto n = guard->query_value<std::int64_t>(sql, path_text(path));
  // The order matters: the first two tests make sure there is a result and a value before the
  // count is dereferenced.
  return n && *n && **n > 0;
}

Result<void> mark_files_queued(const Database& db, std::string_view kind,
                               const std::vector<std::filesystem::path>& files) {
  // With no files, neither the lock nor a transaction is taken.
  if (files.empty()) return {};
  auto guard = lock_connection(db);
  if (!guard) return fail(std::move(guard.error()));
  // One transaction for the whole list, which takes effect with the commit at the end; an error on
  // the way returns without reaching it. Immediate asks for SQLite's write lock at the start
  // instead of at the first insert.
  auto tx = Transaction::begin(guard->connection(), Transaction::Mode::Immediate);
  if (!tx) return fail(std::move(tx.error()));
  const std::string at = now_rfc3339();
  for (const auto& file : files) {
    // A new row starts with size and modified time 0. A known one keeps its size, modified time
    // and error: a row stored with size 4096 still says 4096 after it is queued. A path given
    // twice runs the update the second time.
    auto done = guard->execute(
        "INSERT INTO file_imports (path, kind, last_size, modified_ms, last_seen_at, status, error) "
        "VALUES (?1, ?2, 0, 0, ?3, ?4, NULL) "
        "ON CONFLICT(path) DO UPDATE SET kind = excluded.kind, last_seen_at = excluded.last_seen_at, "
        "status = excluded.status",
        path_text(file), kind, at, kLedgerQueued);
    if (!done) return fail(std::move(done.error()));
  }
  return tx->commit();
}

Result<void> forget_unfinished(const Database& db, const std::vector<std::filesystem::path>& files) {
  if (files.empty()) return {};
  // The status test spares rows that have reached a final status, so the list may hold such paths
  // too. A path without a row deletes nothing.
  static const std::string sql =
      fmt::format("DELETE FROM file_imports WHERE path = ?1 AND status NOT IN ('{}', '{}', '{}')", kLedgerOk,
                  kLedgerPartial, kLedgerError);
  auto guard = lock_connection(db);
  if (!guard) return fail(std::move(guard.error()));
  auto tx = Transaction::begin(guard->connection(), Transaction::Mode::Immediate);
  if (!tx) return fail(std::move(tx.error()));
  for (const auto& file : files) {
    if (auto done = guard->execute(sql, path_text(file)); !done) return fail(std::move(done.error()));
  }
  return tx->commit();
}

// Insert and trim run under one guard, so no other user of this connection gets in between. The
// insert does not depend on the trim: if the trim fails, the call reports an error although the
// event has been added.
Result<void> add_import_event(const Database& db, std::string_view kind, const std::filesystem::path& path,
                              std::string_view status, std::string_view message) {
  auto guard = lock_connection(db);
  if (!guard) return fail(std::move(guard.error()));
  auto inserted =
      guard->execute("INSERT INTO import_events (at, kind, path, status, message) VALUES (?1, ?2, ?3, ?4, ?5)",
                     now_rfc3339(), kind, path_text(path), status, message);
  if (!inserted) return fail(std::move(inserted.error()));
  // Keeps the rows with the highest ids: with a cap of 3, ids 1 to 4 lose id 1. Picking ids by
  // count, not by distance from the newest, keeps the full number even where ids have gaps.
  auto pruned = guard->execute(
      "DELETE FROM import_events WHERE id NOT IN (SELECT id FROM import_events ORDER BY id DESC LIMIT ?1)",
      kImportEventsKept);
  if (!pruned) return fail(std::move(pruned.error()));
  return {};
}

// Takes the same course as add_import_event, with a cap of its own.
Result<void> add_app_log(const Database& db, std::string_view level, std::string_view source,
                         std::string_view message, std::optional<std::string_view> details) {
  auto guard = lock_connection(db);
  if (!guard) return fail(std::move(guard.error()));
  auto inserted =
      guard->execute("INSERT INTO app_logs (at, level, source, message, details) VALUES (?1, ?2, ?3, ?4, ?5)",
                     now_rfc3339(), level, source, message, details);
  if (!inserted) return fail(std::move(inserted.error()));
  auto pruned = guard->execute(
      "DELETE FROM app_logs WHERE id NOT IN (SELECT id FROM app_logs ORDER BY id DESC LIMIT ?1)", kAppLogsKept);
  if (!pruned) return fail(std::move(pruned.error()));
  return {};
}

// Ordered by id, not by `at`, so events with the same time still have a fixed order. The columns
// stand in the order read_event takes them.
Result<std::vector<models::ImportEvent>> list_import_events(const Database& db, std::int64_t limit) {
  return list<models::ImportEvent>(
      db, "SELECT id, at, kind, path, status, message FROM import_events ORDER BY id DESC LIMIT ?1", limit,
      read_event);
}

// `details` has to stay last, at the position read_log reads as an optional.
Result<std::vector<models::AppLogEntry>> list_app_logs(const Database& db, std::int64_t limit) {
  return list<models::AppLogEntry>(
      db, "SELECT id, at, level, source, message, details FROM app_logs ORDER BY id DESC LIMIT ?1", limit,
      read_log);
}

}  // namespace chiplore::db
