// The maintenance commands as the page calls them: clearing and restoring
// while an import runs, and exporting to a name without a folder.
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "db/import_log.hpp"
#include "ingest/ingest_file.hpp"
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

// The watcher stores a long file in batches: a clear or a restore between two
// of them would leave the file half in the data, counted as whole.
TEST_F(MaintenanceTest, AClearOrRestoreWhileAFileIsHalfStoredIsRefused) {
  const fs::path copy = dir / "copy.sqlite3";
  const std::string restore_args = fmt::format(R"({{"sourcePath": "{}"}})", copy.string());
  ASSERT_TRUE(call("export_database", fmt::format(R"({{"targetPath": "{}"}})", copy.string())).ok);
  std::string text;
  for (int i = 1; i <= 10; ++i) text += testkit::hand_text(500 + i) + "\n\n";
  const fs::path file = dir / "hh" / "long.txt";
  testkit::write_text(file, text);
  models::AppConfig config;
  config.hero_name = "Hero";

  std::promise<void> halfway;
  std::promise<void> go_on;
  std::shared_future<void> resume = go_on.get_future().share();
  std::thread watcher_like([&] {
    bool first = true;
    (void)ingest::ingest_file(state->db, config, file, ingest::ImportFileKind::HandHistory, {},
                              {3, [&] {
                                 if (!std::exchange(first, false)) return;
                                 halfway.set_value();
                                 resume.wait();
                               }});
  });
  halfway.get_future().wait();
  EXPECT_EQ(call("clear_data").body, "cannot clear data while an import is running");
  EXPECT_EQ(call("restore_database", restore_args).body, "cannot restore while an import is running");
  EXPECT_EQ(testkit::count_rows(state->db, "hands"), 3);
  EXPECT_TRUE(backups().empty());  // not even the backups a clear and a restore take first
  go_on.set_value();
  watcher_like.join();
  EXPECT_EQ(testkit::count_rows(state->db, "hands"), 10);
  EXPECT_EQ(testkit::ledger_status(state->db, file), "ok");
  EXPECT_TRUE(log->events_named("data-updated").empty());

  // Between files both go ahead.
  ASSERT_TRUE(call("clear_data").ok);
  EXPECT_EQ(testkit::count_rows(state->db, "hands"), 0);
  const CommandReply restored = call("restore_database", restore_args);
  EXPECT_TRUE(restored.ok) << restored.body;
}

// Rows the watcher marks when a change arrives, or that a quit or a crash
// left unfinished, are work for the next start, not a file half stored now:
// they hold up neither a clear nor a restore.
TEST_F(MaintenanceTest, UnfinishedLedgerRowsRefuseNeitherAClearNorARestore) {
  const fs::path copy = dir / "copy.sqlite3";
  ASSERT_TRUE(db::mark_files_queued(state->db, "hand_history", {dir / "hh" / "queued.txt"}));
  ASSERT_TRUE(db::upsert_file_import(state->db, dir / "hh" / "cut.txt", "hand_history", 0, 0, db::kLedgerImporting,
                                     std::nullopt));
  ASSERT_TRUE(call("export_database", fmt::format(R"({{"targetPath": "{}"}})", copy.string())).ok);
  const CommandReply cleared = call("clear_data");
  EXPECT_TRUE(cleared.ok) << cleared.body;
  const CommandReply restored = call("restore_database", fmt::format(R"({{"sourcePath": "{}"}})", copy.string()));
  EXPECT_TRUE(restored.ok) << restored.body;
  EXPECT_EQ(db::unfinished_ledger_paths(state->db).value().size(), 2u);  // the restored rows, for the next start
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
