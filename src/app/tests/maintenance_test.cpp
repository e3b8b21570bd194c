// The maintenance commands as the page calls them: clearing while an import
// runs, and exporting to a name without a folder.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "db/import_log.hpp"
#include "support/app_fixture.hpp"

namespace chiplore::app {
namespace {

namespace fs = std::filesystem;
using testing::AppFixture;

class MaintenanceTest : public AppFixture {};

TEST_F(MaintenanceTest, AClearWhileAnImportRunsIsRefusedAndClearsNothing) {
  import_hands(333, 2);
  state->import.running->store(true);
  EXPECT_EQ(call("clear_data").body, "cannot clear data while an import is running");
  state->import.running->store(false);
  EXPECT_EQ(testkit::count_rows(state->db, "hands"), 2);
  EXPECT_TRUE(log->events_named("data-updated").empty());
  EXPECT_TRUE(backups().empty());  // not even the backup a clear takes first

  ASSERT_TRUE(call("clear_data").ok);
  EXPECT_EQ(testkit::count_rows(state->db, "hands"), 0);
}

TEST_F(MaintenanceTest, AnExportToARelativeNameIsAnsweredAndLoggedWithItsAbsolutePath) {
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  const CommandReply reply = call("export_database", R"({"targetPath": "export.sqlite3"})");
  fs::current_path(before);
  ASSERT_TRUE(reply.ok) << reply.body;
  const std::string absolute = (dir / "export.sqlite3").string();
  EXPECT_EQ(reply.body, fmt::format(R"({{"message":"Database export created","path":"{}"}})", absolute));
  EXPECT_TRUE(fs::is_regular_file(absolute));
  auto logs = db::list_app_logs(state->db, 1);
  ASSERT_TRUE(logs);
  ASSERT_EQ(logs->size(), 1u);
  EXPECT_EQ(logs->front().source, "database-export");
  EXPECT_EQ(logs->front().details, absolute);
}

}  // namespace
}  // namespace chiplore::app
