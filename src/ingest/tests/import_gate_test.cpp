#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ingest/import_gate.hpp"
#include "ingest/ingest_file.hpp"
#include "testkit.hpp"

using namespace chiplore;
using namespace chiplore::ingest;

// A file import that begins while the data is being replaced waits for the
// replacement, on every handle of that database file; one into another
// database does not.
TEST(ImportGate, AFileImportWaitsForAPauseOnItsDatabaseFile) {
  testkit::TempDir dir;
  const db::Database paused = testkit::open_test_database(dir / "a");
  const db::Database same_file = testkit::open_test_database(dir / "a");
  const db::Database other = testkit::open_test_database(dir / "b");
  models::AppConfig config;
  config.hero_name = "Hero";
  const auto file = dir / "hh" / "one.txt";
  testkit::write_text(file, testkit::hand_text(1));

  std::optional<ImportPause> pause = pause_file_imports(paused);
  ASSERT_TRUE(pause);
  EXPECT_FALSE(pause_file_imports(same_file));  // one pause at a time
  EXPECT_EQ(ingest_file(other, config, file, ImportFileKind::HandHistory).hands_imported, 1u);

  std::atomic<bool> finished = false;
  std::thread importer([&] {
    (void)ingest_file(same_file, config, file, ImportFileKind::HandHistory);
    finished = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(finished);
  EXPECT_EQ(testkit::count_rows(paused, "hands"), 0);
  pause.reset();
  importer.join();
  EXPECT_EQ(testkit::count_rows(paused, "hands"), 1);
  EXPECT_TRUE(pause_file_imports(paused));
}
