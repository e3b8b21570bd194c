/*
 * Opens throwaway databases in temporary folders and checks what open_database delivers: missing
 * folders are made, the schema ends at user_version 5, the connection is configured, and a failure
 * names the path it concerns and carries its cause. Other tests take the connection through
 * lock_connection, whose guard holds the lock until it goes out of scope. Inner blocks therefore
 * decide when the lock is given back, and an exception that passes a live guard poisons the state
 * that copies of a Database share.
 */
#include "db/database.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace chiplore::db {
namespace {

// A failed query is recorded with EXPECT, so the test goes on. It returns -1, as does a NULL or
// absent value; none of the figures expected here is -1.
std::int64_t count(Connection& conn, const char* sql) {
  auto value = conn.query_value<std::int64_t>(sql);
  EXPECT_TRUE(value) << value.error().message();
  return value && *value ? **value : -1;
}

TEST(Database, OpenCreatesFoldersAndKeepsThePathAsGiven) {
  testing::TempDir dir;
  const auto path = dir / "a/b/chiplore.sqlite3";
  auto db = open_database(path);
  ASSERT_TRUE(db) << db.error().chain();
  EXPECT_EQ(db->path(), path);
  EXPECT_TRUE(std::filesystem::exists(path));

  auto guard = lock_connection(*db);
  ASSERT_TRUE(guard);
  EXPECT_EQ(guard->connection().query_value<std::string>("PRAGMA journal_mode").value(), "wal");
  // The first * unwraps the lock result, the second goes from the guard to its connection.
  EXPECT_EQ(count(**guard, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(count(**guard, "PRAGMA user_version"), 5);
}

TEST(Database, OpenFailsWithTheFolderItCannotCreate) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.path());
  {
    std::FILE* f = std::fopen((dir / "blocker").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  // blocker is a plain file, so no folder can be made beneath it. The message names that folder,
  // not the database file.
  auto db = open_database(dir / "blocker/sub/chiplore.sqlite3");
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().message(), "failed to create " + (dir / "blocker/sub").string());
  EXPECT_NE(db.error().cause(), nullptr);
}

TEST(Database, ConnectionSettingsAreInPlace) {
  testing::TempDir dir;
  auto db = open_database(dir / "chiplore.sqlite3");
  ASSERT_TRUE(db) << db.error().chain();
  auto guard = lock_connection(*db);
  ASSERT_TRUE(guard);
  // These settings belong to a connection, not to the file, so they are read through the
  // Database's own one. A negative cache_size counts KiB: 65536 KiB is 64 MiB. mmap_size is in
  // bytes, here 256 MiB, and busy_timeout in milliseconds.
  const std::pair<const char*, std::int64_t> settings[] = {
      {"PRAGMA foreign_keys", 1},     {"PRAGMA synchronous", 1},  // NORMAL
      {"PRAGMA temp_store", 2},                                   // MEMORY
      {"PRAGMA cache_size", -65536},  {"PRAGMA mmap_size", 268435456},
      {"PRAGMA busy_timeout", 5000},
  };
  for (const auto& [pragma, expected] : settings) EXPECT_EQ(count(**guard, pragma), expected) << pragma;
}

TEST(Database, OpenFailuresNameThePathInvolved) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.path());

  // An existing entry that SQLite cannot open is refused at the version check.
  const auto folder = dir / "folder.sqlite3";
  std::filesystem::create_directories(folder);
  auto not_a_file = open_database(folder);
  ASSERT_FALSE(not_a_file);
  EXPECT_EQ(not_a_file.error().message(), "failed to open " + folder.string() + " for migration check");
  EXPECT_NE(not_a_file.error().cause(), nullptr);

  // A name the file system refuses: there is nothing to check, the open itself fails.
  const auto too_long = dir / std::string(300, 'n');
  // 300 characters exceed the 255 bytes that common Linux file systems allow for a name.
  auto unopenable = open_database(too_long);
  ASSERT_FALSE(unopenable);
  EXPECT_EQ(unopenable.error().message(), "failed to open SQLite database " + too_long.string());
  EXPECT_NE(unopenable.error().cause(), nullptr);

  // An older file whose copy name is too long for the file system: no migration without the copy.
  const auto old_file = dir / std::string(230, 'o');
  {
    // Version 3 is below 5, so a migration is due. The block closes this connection before
    // open_database runs.
    auto conn = Connection::open(old_file.string());
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->execute_batch("CREATE TABLE keep (a); PRAGMA user_version = 3;"));
  }
  // The 230 characters are a valid name, but .pre-migration- (15) and .bak (4) bring the copy's
  // name to 249, which leaves 6 for the part between them.
  auto uncopied = open_database(old_file);
  ASSERT_FALSE(uncopied);
  const std::string message = uncopied.error().message();
  const std::string prefix = "failed to back up database to " + old_file.string() + ".pre-migration-";
  EXPECT_EQ(message.substr(0, prefix.size()), prefix) << message;
  EXPECT_TRUE(message.ends_with(".bak before migrating")) << message;
  EXPECT_NE(uncopied.error().cause(), nullptr);
  auto conn = Connection::open(old_file.string());
  ASSERT_TRUE(conn);
  // Still 3: the failure came before the migration changed the version.
  EXPECT_EQ(count(*conn, "PRAGMA user_version"), 3);
}

TEST(Database, AnExceptionWhileLockedPoisonsTheMutexForGood) {
  testing::TempDir dir;
  auto db = open_database(dir / "chiplore.sqlite3");
  ASSERT_TRUE(db);
  Database copy = *db;  // copies share the connection and its state

  // An error value returned under the lock does not poison.
  {
    auto guard = lock_connection(*db);
    ASSERT_TRUE(guard);
    EXPECT_FALSE(guard->connection().execute_batch("NOT SQL"));
  }
  // The guard is a temporary here, so the lock is free again after this statement.
  ASSERT_TRUE(lock_connection(copy));

  // The guard is destroyed while the exception unwinds the block; that is the difference from the
  // block above, which ends normally.
  EXPECT_THROW(
      {
        auto guard = lock_connection(*db);
        ASSERT_TRUE(guard);
        throw std::logic_error("broken invariant");
      },
      std::logic_error);

  for (const Database* handle : {&*db, &copy}) {
    auto again = lock_connection(*handle);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "database connection mutex was poisoned");
  }
}

TEST(Database, TheLockSerialisesThreads) {
  testing::TempDir dir;
  auto db = open_database(dir / "chiplore.sqlite3");
  ASSERT_TRUE(db);
  {
    // The block gives the lock back before the threads start. Held until join, it would keep them
    // waiting for this thread while it waits for them.
    auto guard = lock_connection(*db);
    ASSERT_TRUE(guard->connection().execute_batch("CREATE TABLE counter (n INTEGER); INSERT INTO counter VALUES (0);"));
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&db] {
      for (int i = 0; i < 50; ++i) {
        // One guard spans the read and the write of a round, so 4 threads with 50 rounds each must
        // end at 200.
        auto guard = lock_connection(*db);
        ASSERT_TRUE(guard);
        // Read, then write: lost updates would show if two threads overlapped.
        auto n = guard->connection().query_value<std::int64_t>("SELECT n FROM counter");
        ASSERT_TRUE(n && *n);
        ASSERT_TRUE(guard->connection().execute("UPDATE counter SET n = ?1", **n + 1));
      }
    });
  }
  for (auto& t : threads) t.join();
  auto guard = lock_connection(*db);
  EXPECT_EQ(count(**guard, "SELECT n FROM counter"), 200);
}

}  // namespace
}  // namespace chiplore::db
