/*
 * Wraps SQLite's C handles in owning objects and turns its result codes into errors. A Connection
 * compiles statements and lends them from a cache keyed by their text; a CachedStatement borrows
 * an entry and gives it back when destroyed. A Statement is bound, stepped and then read column by
 * column, and a Transaction rolls back on destruction unless its commit succeeded. Borrowed
 * statements point into the connection's cache, so they have to be gone before the connection is
 * closed or destroyed.
 */
#include "db/sqlite.hpp"

#include <sqlite3.h>

#include <limits>

#include "db/page_memory.hpp"

namespace chiplore::db {
namespace {

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

Error connection_error(sqlite3* db) {
  if (db == nullptr) return Error("out of memory");
  return Error(sqlite3_errmsg(db));
}

Error code_error(sqlite3* db, int code) {
  // The connection's message is the specific one; fall back on the code's text.
  if (db != nullptr && sqlite3_errcode(db) == code) return Error(sqlite3_errmsg(db));
  return Error(sqlite3_errstr(code));
}

// Process-wide settings, applied once before the first connection opens
// (SQLite accepts them only before it initialises itself). Nothing reads
// SQLite's memory statistics, and keeping them costs a global mutex on every
// allocation. The page cache's blocks get a region of their own (see
// page_memory.hpp).
void configure_sqlite_once() {
  // A local static is initialised once even when threads open their first connections together;
  // the others wait until it is done.
  static const bool configured = [] {
    (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)use_page_memory();
    return true;
  }();
  (void)configured;
}

}  // namespace

// ---- Statement ---------------------------------------------------------------

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  // Without this test a self-move would finalize the statement and then keep the dead pointer.
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// Parameters count from 1, as in ?1, whereas columns count from 0. SQLite refuses a bind on a
// statement that has been stepped and not yet reset.
Result<void> Statement::bind(int index, std::int64_t value) {
  const int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) return fail(code_error(db_, rc));
  return {};
}

Result<void> Statement::bind(int index, double value) {
  const int rc = sqlite3_bind_double(stmt_, index, value);
  if (rc != SQLITE_OK) return fail(code_error(db_, rc));
  return {};
}

Result<void> Statement::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the view may point at a temporary.
  const int rc = sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) return fail(code_error(db_, rc));
  return {};
}

// SQLITE_STATIC stores only the pointer: the bytes must stay alive and unchanged until the
// parameter is bound again or cleared, or the statement is finalized.
Result<void> Statement::bind_unowned(int index, std::string_view value) {
  const int rc = sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (rc != SQLITE_OK) return fail(code_error(db_, rc));
  return {};
}

Result<void> Statement::bind(int index, std::nullopt_t) {
  const int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) return fail(code_error(db_, rc));
  return {};
}

Result<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  Error error = code_error(db_, rc);
  // Leave the statement reusable after a failure.
  sqlite3_reset(stmt_);
  return fail(std::move(error));
}

// Steps to the end and drops any rows. The count is that of the latest INSERT, UPDATE or DELETE on
// the connection, so after another kind of statement it still tells of an earlier one.
Result<std::int64_t> Statement::run() {
  for (;;) {
    auto row = step();
    if (!row) return fail(std::move(row.error()));
    if (!*row) break;
  }
  const std::int64_t changed = sqlite3_changes64(db_);
  sqlite3_reset(stmt_);
  return changed;
}

void Statement::reset() noexcept { sqlite3_reset(stmt_); }
void Statement::clear_bindings() noexcept { sqlite3_clear_bindings(stmt_); }

int Statement::column_count() const noexcept { return sqlite3_column_count(stmt_); }

std::string Statement::column_name(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return name != nullptr ? name : "";
}

bool Statement::column_is_null(int index) const noexcept {
  return sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

const char* Statement::sql() const noexcept { return sqlite3_sql(stmt_); }

Error Statement::type_error(int index, const char* wanted) const {
  if (index < 0 || index >= column_count()) return Error(fmt::format("invalid column index: {}", index));
  return Error(fmt::format("invalid column type {} at index: {}, name: {} (expected {})",
                           storage_class_name(sqlite3_column_type(stmt_, index)), index, column_name(index),
                           wanted));
}

// Accepts no other storage class, because SQLite's own conversion would turn a text such as "abc"
// into 0.
Result<std::int64_t> Statement::read_int64(int index) const {
  if (index < 0 || index >= column_count() || sqlite3_column_type(stmt_, index) != SQLITE_INTEGER) {
    return fail(type_error(index, "Integer"));
  }
  return sqlite3_column_int64(stmt_, index);
}

Result<int> Statement::read_int(int index) const {
  auto value = read_int64(index);
  if (!value) return fail(std::move(value.error()));
  // Casting alone would turn 4294967297 into 1; the range test makes it an error.
  if (*value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
    return fail("integer {} out of range at index: {}, name: {}", *value, index, column_name(index));
  }
  return static_cast<int>(*value);
}

// Integers are accepted as well: an expression such as COALESCE(SUM(x), 0) yields the integer 0
// when there are no rows.
Result<double> Statement::read_double(int index) const {
  if (index >= 0 && index < column_count()) {
    const int type = sqlite3_column_type(stmt_, index);
    if (type == SQLITE_FLOAT) return sqlite3_column_double(stmt_, index);
    if (type == SQLITE_INTEGER) return static_cast<double>(sqlite3_column_int64(stmt_, index));
  }
  return fail(type_error(index, "Real"));
}

Result<std::string> Statement::read_text(int index) const {
  if (index < 0 || index >= column_count() || sqlite3_column_type(stmt_, index) != SQLITE_TEXT) {
    return fail(type_error(index, "Text"));
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  // The size is asked for after the text, and it is passed on so that zero bytes inside the text
  // survive.
  const int size = sqlite3_column_bytes(stmt_, index);
  return std::string(text != nullptr ? text : "", static_cast<std::size_t>(size));
}

// ---- CachedStatement -----------------------------------------------------------

CachedStatement::CachedStatement(Statement owned)
    : owned_(std::make_unique<Statement>(std::move(owned))) {
  // The statement lives on the heap, so stmt_ stays right when this object is moved.
  stmt_ = owned_.get();
}

CachedStatement::CachedStatement(CachedStatement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)),
      in_use_(std::exchange(other.in_use_, nullptr)),
      owned_(std::move(other.owned_)) {}

CachedStatement::~CachedStatement() {
  // A moved-from object has neither pointer and leaves the entry to its new holder. The reset ends
  // a read still in progress, which could otherwise hold its lock on the database, and the flag is
  // cleared last.
  if (stmt_ != nullptr && in_use_ != nullptr) {
    stmt_->reset();
    stmt_->clear_bindings();
    *in_use_ = false;
  }
}

// ---- Connection ----------------------------------------------------------------

Result<Connection> Connection::open(const std::string& path, OpenOptions options) {
  int flags = options.read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (options.create && !options.read_only) flags |= SQLITE_OPEN_CREATE;
  if (options.uri) flags |= SQLITE_OPEN_URI;
  if (options.no_mutex) flags |= SQLITE_OPEN_NOMUTEX;
  configure_sqlite_once();
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails; it carries the message and must still
    // be closed, so the message is copied first.
    Error error = db != nullptr ? Error(sqlite3_errmsg(db)) : Error(sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return fail(std::move(error));
  }
  // From here on result codes carry their extended bits, so a comparison with a primary code such
  // as SQLITE_BUSY needs a mask of 0xff.
  sqlite3_extended_result_codes(db, 1);
  Connection conn;
  conn.db_ = db;
  return conn;
}

// Cache entries are held by pointer and keep their address, so statements borrowed before the move
// remain valid.
Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), cache_(std::move(other.cache_)) {
  other.cache_.clear();
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
    other.cache_.clear();
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() noexcept {
  // Finalizes the cached statements first; while one of them lived, SQLite would only postpone the
  // close.
  cache_.clear();
  if (db_ != nullptr) {
    // close_v2 defers the close while a statement someone still owns is alive.
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

Result<void> Connection::execute_batch(std::string_view sql) {
  // sqlite3_exec needs a terminating zero, which a view does not promise. It stops at the first
  // failing statement and does not undo the ones before it.
  std::string text(sql);
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    Error error(message != nullptr ? std::string(message) : std::string(sqlite3_errstr(rc)));
    sqlite3_free(message);
    return fail(std::move(error));
  }
  return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // Compiles the first statement only; text after it is ignored.
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return fail(code_error(db_, rc));
  }
  // Blank text or a lone comment compiles without error to no statement.
  if (stmt == nullptr) return fail("empty SQL statement");
  return Statement(db_, stmt);
}

Result<CachedStatement> Connection::cached(std::string_view sql) {
  std::string key(sql);
  if (auto it = cache_.find(key); it != cache_.end()) {
    CacheEntry& entry = *it->second;
    if (!entry.in_use) {
      entry.in_use = true;
      return CachedStatement(&entry.stmt, &entry.in_use);
    }
    // Already borrowed (a nested use of the same text): hand out a private copy.
    auto stmt = prepare(sql);
    if (!stmt) return fail(std::move(stmt.error()));
    return CachedStatement(std::move(*stmt));
  }
  auto stmt = prepare(sql);
  if (!stmt) return fail(std::move(stmt.error()));
  // A full cache loses each entry not in use. Borrowed entries must stay because callers hold
  // pointers into them, so the cache can grow past its capacity.
  if (cache_.size() >= kCacheCapacity) {
    for (auto it = cache_.begin(); it != cache_.end();) {
      it = it->second->in_use ? std::next(it) : cache_.erase(it);
    }
  }
  auto entry = std::make_unique<CacheEntry>();
  entry->stmt = std::move(*stmt);
  entry->in_use = true;
  CacheEntry* raw = entry.get();
  cache_.emplace(std::move(key), std::move(entry));
  return CachedStatement(&raw->stmt, &raw->in_use);
}

Result<void> Connection::set_busy_timeout(std::chrono::milliseconds timeout) {
  const int rc = sqlite3_busy_timeout(db_, static_cast<int>(timeout.count()));
  if (rc != SQLITE_OK) return fail(code_error(db_, rc));
  return {};
}

std::int64_t Connection::changes() const noexcept { return sqlite3_changes64(db_); }
std::int64_t Connection::total_changes() const noexcept { return sqlite3_total_changes64(db_); }
std::int64_t Connection::last_insert_rowid() const noexcept { return sqlite3_last_insert_rowid(db_); }
// Asks SQLite itself, so it also turns false when SQLite has rolled back on its own after an
// error.
bool Connection::in_transaction() const noexcept { return db_ != nullptr && sqlite3_get_autocommit(db_) == 0; }
std::string Connection::last_error_message() const { return connection_error(db_).message(); }

bool is_storage_failure(const Error& error) {
  const std::string_view full = sqlite3_errstr(SQLITE_FULL);
  const std::string_view io = sqlite3_errstr(SQLITE_IOERR);
  // Compares message texts, and follows the causes so that a wrapped error is still recognised.
  for (const Error* e = &error; e != nullptr; e = e->cause()) {
    if (e->message() == full || e->message() == io) return true;
  }
  return false;
}

// ---- Transaction ---------------------------------------------------------------

Result<Transaction> Transaction::begin(Connection& conn, Mode mode) {
  const char* sql = mode == Mode::Immediate   ? "BEGIN IMMEDIATE"
                    : mode == Mode::Exclusive ? "BEGIN EXCLUSIVE"
                                              : "BEGIN DEFERRED";
  // SQLite does not nest BEGIN, so this fails while a transaction is open on the connection.
  if (auto begun = conn.execute_batch(sql); !begun) return fail(std::move(begun.error()));
  return Transaction(conn);
}

Transaction::~Transaction() {
  // After a commit conn_ is null; after a rollback by SQLite itself there is nothing left to undo,
  // and ROLLBACK would be an error.
  if (conn_ != nullptr && conn_->in_transaction()) {
    (void)conn_->execute_batch("ROLLBACK");
  }
}

Result<void> Transaction::commit() {
  if (conn_ == nullptr) return fail("transaction is no longer active");
  auto done = conn_->execute_batch("COMMIT");
  if (!done) return done;  // still active: the destructor rolls back
  // Clearing the pointer disarms the destructor and makes a second commit fail.
  conn_ = nullptr;
  return {};
}

}  // namespace chiplore::db
