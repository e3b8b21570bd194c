// A small RAII layer over the SQLite C API: one move-only class per concept.
//
//   auto conn = Connection::open(path);                 // Result<Connection>
//   if (auto made = conn->execute_batch("CREATE TABLE IF NOT EXISTS t (a INTEGER NOT NULL);"); !made) return made;
//   auto changed = conn->execute("INSERT INTO t (a) VALUES (?1)", std::int64_t{7});
//
//   auto stmt = conn->query("SELECT a, b FROM t WHERE a > ?1", std::int64_t{0});  // cached, bound
//   while (auto row = (*stmt)->step()) {                // Result<bool>: true while a row is ready
//     if (!*row) break;
//     auto a = (*stmt)->column<std::int64_t>(0);        // Integer only
//     auto b = (*stmt)->column<std::optional<double>>(1);  // Real or Integer, or NULL
//   }
//
//   auto tx = Transaction::begin(*conn);                // rolls back unless committed
//   ... ; tx->commit();
//
// Typed reads follow one storage-class rule: a double accepts REAL or INTEGER,
// an integer (or bool) needs INTEGER, a string needs TEXT, and NULL is taken
// only by std::optional. Anything else is an error value, never a coercion.
// Errors carry SQLite's own message.
#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "chiplore/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace chiplore::db {

class Connection;

// A value read from or bound to a column; kept to the types the layer supports.
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
concept ColumnScalar = std::same_as<T, std::int64_t> || std::same_as<T, int> || std::same_as<T, bool> ||
                       std::same_as<T, double> || std::same_as<T, std::string>;

template <class T>
concept ColumnValue = ColumnScalar<T> || (is_optional<T>::value && ColumnScalar<typename T::value_type>);

// A prepared statement. Parameters are bound by position, from 1.
class Statement {
 public:
  Statement() = default;
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  Result<void> bind(int index, std::int64_t value);
  Result<void> bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value ? 1 : 0)); }
  // Any other integer; an unsigned value above the 64-bit signed range fails.
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, std::int64_t>)
  Result<void> bind(int index, T value) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
      if (value > static_cast<T>(INT64_MAX)) return fail("integer {} is too large to store", value);
    }
    return bind(index, static_cast<std::int64_t>(value));
  }
  Result<void> bind(int index, double value);
  Result<void> bind(int index, std::string_view value);
  Result<void> bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Result<void> bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Result<void> bind(int index, std::nullopt_t);
  // Binds text without copying it: the bytes must stay alive and unchanged
  // until the statement is reset or rebound (a cached statement clears its
  // bindings when it goes back to the cache).
  Result<void> bind_unowned(int index, std::string_view value);
  template <class T>
  Result<void> bind(int index, const std::optional<T>& value) {
    if (!value) return bind(index, std::nullopt);
    return bind(index, *value);
  }

  // Binds the arguments to parameters 1..N in order.
  template <class... Args>
  Result<void> bind_all(const Args&... args) {
    int index = 0;
    Result<void> result;
    ((result = result ? bind(++index, args) : result), ...);
    return result;
  }

  // Advances one row: true when a row is ready, false when the statement is done.
  Result<bool> step();
  // Steps until done, ignoring rows; gives the connection's changed-row count.
  Result<std::int64_t> run();
  // Makes the statement ready to run again; bindings stay unless cleared.
  void reset() noexcept;
  void clear_bindings() noexcept;

  int column_count() const noexcept;
  std::string column_name(int index) const;
  bool column_is_null(int index) const noexcept;

  // Typed read of the current row (see the storage-class rule at the top).
  template <ColumnValue T>
  Result<T> column(int index) const {
    if constexpr (is_optional<T>::value) {
      if (column_is_null(index)) return T{};
      auto value = column<typename T::value_type>(index);
      if (!value) return fail(std::move(value.error()));
      return T{std::move(*value)};
    } else if constexpr (std::same_as<T, std::int64_t>) {
      return read_int64(index);
    } else if constexpr (std::same_as<T, int>) {
      return read_int(index);
    } else if constexpr (std::same_as<T, bool>) {
      auto value = read_int64(index);
      if (!value) return fail(std::move(value.error()));
      return *value != 0;
    } else if constexpr (std::same_as<T, double>) {
      return read_double(index);
    } else {
      return read_text(index);
    }
  }

  const char* sql() const noexcept;
  sqlite3_stmt* handle() const noexcept { return stmt_; }

 private:
  friend class Connection;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}

  Result<std::int64_t> read_int64(int index) const;
  Result<int> read_int(int index) const;
  Result<double> read_double(int index) const;
  Result<std::string> read_text(int index) const;
  Error type_error(int index, const char* wanted) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// A statement borrowed from the connection's reuse cache. Its destructor
// resets it and clears its bindings so the next borrower starts clean.
class CachedStatement {
 public:
  CachedStatement(CachedStatement&& other) noexcept;
  CachedStatement& operator=(CachedStatement&&) = delete;
  CachedStatement(const CachedStatement&) = delete;
  CachedStatement& operator=(const CachedStatement&) = delete;
  ~CachedStatement();

  Statement& operator*() noexcept { return *stmt_; }
  Statement* operator->() noexcept { return stmt_; }
  Statement& get() noexcept { return *stmt_; }

 private:
  friend class Connection;
  CachedStatement(Statement* borrowed, bool* in_use) : stmt_(borrowed), in_use_(in_use) {}
  explicit CachedStatement(Statement owned);

  Statement* stmt_ = nullptr;
  bool* in_use_ = nullptr;            // set while borrowed from the cache
  std::unique_ptr<Statement> owned_;  // a second concurrent use of the same text
};

// Open flags; the defaults are those of the application's one connection.
struct OpenOptions {
  bool read_only = false;
  bool create = true;
  bool uri = true;
  bool no_mutex = true;  // the Database handle serialises every use
};

// One database connection. Cached statements are finalised before closing.
class Connection {
 public:
  static Result<Connection> open(const std::string& path, OpenOptions options = {});

  Connection() = default;
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  void close() noexcept;

  // Runs one or more statements of a fixed text (no parameters).
  Result<void> execute_batch(std::string_view sql);
  Result<Statement> prepare(std::string_view sql);
  // A prepared statement kept for reuse, keyed by its exact text.
  Result<CachedStatement> cached(std::string_view sql);

  // Cached statement with args bound to parameters 1..N, ready to step.
  template <class... Args>
  Result<CachedStatement> query(std::string_view sql, const Args&... args) {
    auto stmt = cached(sql);
    if (!stmt) return stmt;
    if (auto bound = (*stmt)->bind_all(args...); !bound) return fail(std::move(bound.error()));
    return stmt;
  }

  // Cached statement, bound to args, run to completion: the changed-row count.
  template <class... Args>
  Result<std::int64_t> execute(std::string_view sql, const Args&... args) {
    auto stmt = query(sql, args...);
    if (!stmt) return fail(std::move(stmt.error()));
    return (*stmt)->run();
  }

  // The first column of the first row, or nullopt when there is no row.
  template <ColumnValue T, class... Args>
  Result<std::optional<T>> query_value(std::string_view sql, const Args&... args) {
    auto stmt = query(sql, args...);
    if (!stmt) return fail(std::move(stmt.error()));
    auto row = (*stmt)->step();
    if (!row) return fail(std::move(row.error()));
    if (!*row) return std::optional<T>{};
    auto value = (*stmt)->template column<T>(0);
    if (!value) return fail(std::move(value.error()));
    return std::optional<T>{std::move(*value)};
  }

  Result<void> set_busy_timeout(std::chrono::milliseconds timeout);
  std::int64_t changes() const noexcept;
  std::int64_t total_changes() const noexcept;
  std::int64_t last_insert_rowid() const noexcept;
  bool in_transaction() const noexcept;
  std::string last_error_message() const;
  sqlite3* handle() const noexcept { return db_; }

 private:
  struct CacheEntry {
    Statement stmt;
    bool in_use = false;
  };
  static constexpr std::size_t kCacheCapacity = 128;

  sqlite3* db_ = nullptr;
  // unique_ptr keeps entries at stable addresses while borrowed.
  std::unordered_map<std::string, std::unique_ptr<CacheEntry>> cache_;
};

// A transaction that rolls back in its destructor unless committed.
class Transaction {
 public:
  enum class Mode { Deferred, Immediate, Exclusive };

  static Result<Transaction> begin(Connection& conn, Mode mode = Mode::Deferred);

  Transaction(Transaction&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  Result<void> commit();
  bool active() const noexcept { return conn_ != nullptr; }

 private:
  explicit Transaction(Connection& conn) : conn_(&conn) {}
  Connection* conn_ = nullptr;
};

// True when the error, or one of its causes, is SQLite's report of a full
// database or disk or of an I/O error: storing anything more is futile.
bool is_storage_failure(const Error& error);

}  // namespace chiplore::db
