/*
 * Runs the config load and save functions against a real SQLite file that is created anew for each
 * test. Tests plant or inspect rows through raw SQL under the connection lock, then compare them
 * with what load_config returns. A missing or unparsable row yields defaults, whereas a wrong
 * column type or a poisoned lock yields an error.
 */
#include "db/config_store.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/temp_dir.hpp"

namespace chiplore::db {
namespace {

class ConfigStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // If opening fails, the fatal assertion leaves db_ empty and the test body is skipped.
    auto opened = open_database(dir_ / "chiplore.sqlite3");
    ASSERT_TRUE(opened) << opened.error().chain();
    db_.emplace(std::move(*opened));
  }
  void store_raw(const char* sql) {
    // The guard ends with this helper, so a following load_config can take the same lock.
    auto guard = lock_connection(*db_);
    ASSERT_TRUE(guard->execute_batch(sql));
  }
  std::int64_t settings_rows() {
    auto guard = lock_connection(*db_);
    return guard->query_value<std::int64_t>("SELECT COUNT(*) FROM settings").value().value();
  }

  // Declared before db_ so that the database is destroyed first, while its directory object still
  // exists.
  testing::TempDir dir_;
  std::optional<Database> db_;
};

TEST_F(ConfigStore, NoRowGivesDefaultsAndWritesNothing) {
  auto config = load_config(*db_);
  ASSERT_TRUE(config);
  EXPECT_EQ(*config, models::default_app_config());
  EXPECT_EQ(settings_rows(), 0);
}

TEST_F(ConfigStore, SaveThenLoadRoundTripsAndReplacesTheRow) {
  models::AppConfig c = models::default_app_config();
  c.hero_name = "Hero";
  c.hand_history_dir = "/data/hh";
  c.timezone = "Europe/Berlin";
  c.buy_in_levels = {0.1, 2.5, 1e6};
  ASSERT_TRUE(save_config_row(*db_, c));
  // Saving again under the same key must leave one row holding the newer document.
  c.day_boundary_hour = 0;
  ASSERT_TRUE(save_config_row(*db_, c));
  EXPECT_EQ(load_config(*db_).value(), c);
  EXPECT_EQ(settings_rows(), 1);
  auto guard = lock_connection(*db_);
  EXPECT_EQ(guard->query_value<std::string>("SELECT value FROM settings WHERE key = 'app_config'").value(),
            models::serialize_app_config_pretty(c));
}

TEST_F(ConfigStore, UnreadableDocumentsGiveDefaultsAndStayStored) {
  const char* documents[] = {
      "UPDATE settings SET value = 'not json' WHERE key = 'app_config'",
      "UPDATE settings SET value = '{\"heroName\":\"Named\"}' WHERE key = 'app_config'",
      "UPDATE settings SET value = '{\"heroName\":\"Named\",\"watcherEnabled\":true,\"timezone\":null}'"
      " WHERE key = 'app_config'",
      "UPDATE settings SET value = '{\"heroName\":\"Named\",\"watcherEnabled\":true} ,' WHERE key = 'app_config'",
  };
  // The updates below need an existing row; without it they would change nothing and defaults
  // would come back merely because the row is absent.
  store_raw("INSERT INTO settings (key, value) VALUES ('app_config', 'x')");
  for (const char* sql : documents) {
    store_raw(sql);
    auto config = load_config(*db_);
    ASSERT_TRUE(config) << sql;
    EXPECT_EQ(*config, models::default_app_config()) << sql;
  }
  auto guard = lock_connection(*db_);
  // Finding the last planted text shows that falling back to defaults did not overwrite the stored
  // document.
  EXPECT_NE(guard->query_value<std::string>("SELECT value FROM settings").value()->find("Named"),
            std::string::npos);
}

TEST_F(ConfigStore, ABlobIsADatabaseErrorAndAPoisonedLockRefusesBoth) {
  // The x'' literal stores a blob, which fails as a column type before any JSON parsing could fall
  // back to defaults.
  store_raw("INSERT INTO settings (key, value) VALUES ('app_config', x'7b7d')");
  auto blob = load_config(*db_);
  ASSERT_FALSE(blob);
  EXPECT_NE(blob.error().message().find("Blob"), std::string::npos) << blob.error().message();

  // Unwinding destroys the guard while the exception is in flight, which marks the mutex as
  // poisoned.
  try {
    auto guard = lock_connection(*db_);
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(load_config(*db_).error().message(), "database connection mutex was poisoned");
  EXPECT_EQ(save_config_row(*db_, models::default_app_config()).error().message(),
            "database connection mutex was poisoned");
}

}  // namespace
}  // namespace chiplore::db
