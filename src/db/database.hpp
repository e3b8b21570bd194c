// The application's one SQLite connection and the database file's path.
//
//   auto db = open_database(data_dir / "chiplore.sqlite3");   // creates, migrates
//   if (!db) return fail(db.error());
//
//   Result<std::int64_t> count_hands(const Database& db) {
//     auto guard = lock_connection(db);        // held for the whole operation
//     if (!guard) return fail(guard.error());
//     auto n = guard->query_value<std::int64_t>("SELECT COUNT(*) FROM hands");
//     Connection& conn = guard->connection();  // for Transaction::begin and the rest
//     ...
//   }                                          // released here
//
// Copies of a Database share the connection and its mutex. Never lock again
// while holding a guard. An exception that leaves a guard's scope poisons the
// mutex for good: every later lock_connection fails with
// "database connection mutex was poisoned".
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "chiplore/error.hpp"
#include "db/sqlite.hpp"

namespace chiplore::db {

class ConnectionGuard;

class Database {
 public:
  // Wraps an open connection; used by open_database and by tests.
  Database(std::filesystem::path path, Connection connection);

  // The file path exactly as given to open_database.
  const std::filesystem::path& path() const noexcept { return *path_; }

  Result<ConnectionGuard> lock() const;

 private:
  friend class ConnectionGuard;
  struct Shared {
    std::mutex mutex;
    bool poisoned = false;  // set under the mutex, never cleared
    Connection connection;
  };
  std::shared_ptr<const std::filesystem::path> path_;
  std::shared_ptr<Shared> shared_;
};

// Exclusive use of the connection while it lives.
class ConnectionGuard {
 public:
  ConnectionGuard(ConnectionGuard&& other) noexcept = default;
  ConnectionGuard& operator=(ConnectionGuard&&) = delete;
  ConnectionGuard(const ConnectionGuard&) = delete;
  ConnectionGuard& operator=(const ConnectionGuard&) = delete;
  ~ConnectionGuard();

  Connection& connection() noexcept { return shared_->connection; }
  Connection& operator*() noexcept { return shared_->connection; }
  Connection* operator->() noexcept { return &shared_->connection; }

  // The connection's everyday calls, so `guard->execute(...)` reads naturally.
  Result<void> execute_batch(std::string_view sql) { return connection().execute_batch(sql); }
  Result<CachedStatement> cached(std::string_view sql) { return connection().cached(sql); }
  template <class... Args>
  Result<CachedStatement> query(std::string_view sql, const Args&... args) {
    return connection().query(sql, args...);
  }
  template <class... Args>
  Result<std::int64_t> execute(std::string_view sql, const Args&... args) {
    return connection().execute(sql, args...);
  }
  template <ColumnValue T, class... Args>
  Result<std::optional<T>> query_value(std::string_view sql, const Args&... args) {
    return connection().template query_value<T>(sql, args...);
  }
  std::int64_t changes() const noexcept { return shared_->connection.changes(); }
  std::int64_t last_insert_rowid() const noexcept { return shared_->connection.last_insert_rowid(); }

 private:
  friend class Database;
  ConnectionGuard(std::shared_ptr<Database::Shared> shared, std::unique_lock<std::mutex> lock);

  std::shared_ptr<Database::Shared> shared_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_at_entry_ = 0;
};

// Waits for the connection mutex; fails when it is poisoned.
Result<ConnectionGuard> lock_connection(const Database& db);

// Moves with every write to the database: the rows this connection has
// changed, and SQLite's data version, which moves when another connection
// commits. Two equal stamps mean nothing was written in between.
struct WriteStamp {
  std::int64_t own_changes = 0;
  std::int64_t data_version = 0;
  bool operator==(const WriteStamp&) const = default;
};
Result<WriteStamp> write_stamp(const Database& db);

// Creates the folder, copies an older file aside, opens the connection with
// its settings, brings the schema to the current version and optimises.
Result<Database> open_database(const std::filesystem::path& path);

}  // namespace chiplore::db
