#include "db/database.hpp"

#include <chrono>
#include <exception>
#include <system_error>

#include "db/clock.hpp"
#include "db/migrations.hpp"
#include "db/schema.hpp"

namespace chiplore::db {
namespace {

constexpr std::chrono::milliseconds kBusyTimeout{5000};

Error system_error(std::string message, const std::error_code& code) {
  return Error(std::move(message), Error(code.message()));
}

// Reads the version of an existing file on a short-lived connection of its
// own and copies the file aside when the migrations are going to change it.
Result<void> check_before_migrating(const std::filesystem::path& path) {
  const std::string text = path.string();
  auto probe = Connection::open(text);
  if (!probe) return fail(Error(fmt::format("failed to open {} for migration check", text), probe.error()));
  auto version = read_user_version(*probe);
  if (!version) return fail(std::move(version.error()));
  // Folds the write-ahead log into the main file, so copying that one file is enough.
  (void)probe->execute_batch("PRAGMA wal_checkpoint(TRUNCATE);");
  probe->close();

  if (*version <= kSchemaVersion - 1) {
    const std::filesystem::path copy(text + ".pre-migration-" + now_file_stamp() + ".bak");
    std::error_code ec;
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return fail(system_error(fmt::format("failed to back up database to {} before migrating", copy.string()), ec));
  }
  return {};
}

}  // namespace

Database::Database(std::filesystem::path path, Connection connection)
    : path_(std::make_shared<const std::filesystem::path>(std::move(path))), shared_(std::make_shared<Shared>()) {
  shared_->connection = std::move(connection);
}

Result<ConnectionGuard> Database::lock() const {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  if (shared_->poisoned) return fail("database connection mutex was poisoned");
  return ConnectionGuard(shared_, std::move(lock));
}

ConnectionGuard::ConnectionGuard(std::shared_ptr<Database::Shared> shared, std::unique_lock<std::mutex> lock)
    : shared_(std::move(shared)), lock_(std::move(lock)), exceptions_at_entry_(std::uncaught_exceptions()) {}

ConnectionGuard::~ConnectionGuard() {
  // Work that ends by an exception while holding the connection may have left
  // it half-done: no later operation may trust it.
  if (shared_ && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) {
    shared_->poisoned = true;
  }
}

Result<ConnectionGuard> lock_connection(const Database& db) { return db.lock(); }

Result<WriteStamp> write_stamp(const Database& db) {
  auto guard = lock_connection(db);
  if (!guard) return std::unexpected(std::move(guard.error()));
  auto version = guard->query_value<std::int64_t>("PRAGMA data_version");
  if (!version) return std::unexpected(std::move(version.error()));
  return WriteStamp{guard->connection().total_changes(), version->value_or(0)};
}

Result<Database> open_database(const std::filesystem::path& path) {
  const std::string text = path.string();
  if (const auto folder = path.parent_path(); !folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(system_error(fmt::format("failed to create {}", folder.string()), ec));
  }

  std::error_code status_ec;
  const auto status = std::filesystem::status(path, status_ec);
  if (!status_ec && std::filesystem::exists(status)) {
    if (auto checked = check_before_migrating(path); !checked) return fail(std::move(checked.error()));
  }

  auto conn = Connection::open(text);
  if (!conn) return fail(Error(fmt::format("failed to open SQLite database {}", text), conn.error()));
  if (auto done = conn->set_busy_timeout(kBusyTimeout); !done) return fail(std::move(done.error()));
  if (auto done = apply_settings_but_journal(*conn); !done) return fail(std::move(done.error()));

  Database db(path, std::move(*conn));
  {
    auto guard = lock_connection(db);
    if (!guard) return fail(std::move(guard.error()));
    // The schema steps run in one transaction, before the journal mode is
    // set: a file they cannot bring to the current schema stays as it was.
    if (auto done = init_schema(guard->connection()); !done) return fail(std::move(done.error()));
    if (auto done = apply_journal_setting(guard->connection()); !done) return fail(std::move(done.error()));
    (void)guard->connection().execute_batch("PRAGMA optimize;");
  }
  return db;
}

}  // namespace chiplore::db
