// Helpers for the import and watcher tests: temporary folders, hand and
// summary texts of our own, a database file, and a sink that records events.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chiplore/testing/temp_dir.hpp"
#include "db/database.hpp"
#include "ingest/event_sink.hpp"
#include "ingest/read_file.hpp"
#include "models/import_event.hpp"

namespace chiplore::testkit {

using chiplore::testing::TempDir;

void write_text(const std::filesystem::path& path, const std::string& text);
void append_text(const std::filesystem::path& path, const std::string& text);

// One complete tournament hand: hero "Hero" on seat 1 wins the blinds.
std::string hand_text(long long hand_number, long long tournament = 3'456'789'012LL,
                      const std::string& when_et = "2024/01/05 09:15:07");
// A hand whose header the parser cannot read (the block fails to parse).
std::string broken_hand_text(long long hand_number);
// A summary in which Hero finished `place`.
std::string summary_text(long long tournament, int place);

// A new database file in the folder.
db::Database open_test_database(const std::filesystem::path& folder);

std::int64_t count_rows(const db::Database& db, const std::string& table);
std::optional<std::string> ledger_status(const db::Database& db, const std::filesystem::path& path);
std::optional<std::string> ledger_error(const db::Database& db, const std::filesystem::path& path);
std::optional<ingest::FileStamp> ledger_stamp(const db::Database& db, const std::filesystem::path& path);
// Oldest first.
std::vector<models::ImportEvent> import_events(const db::Database& db);

// A file system mounted at `at` (an existing folder) while it lives, where
// the system lets this process mount: `folder` again (a folder below itself
// needs that), or a new one of `bytes` in memory (a disk that fills up).
class Mount {
 public:
  static Mount bind(const std::filesystem::path& folder, std::filesystem::path at);
  static Mount small_file_system(std::filesystem::path at, std::size_t bytes);
  ~Mount();
  Mount(Mount&& other) noexcept;
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;
  Mount& operator=(Mount&&) = delete;
  bool mounted() const noexcept { return mounted_; }
  const std::string& why_not() const noexcept { return why_not_; }

 private:
  Mount(std::filesystem::path at, bool mounted);
  std::filesystem::path at_;
  bool mounted_ = false;
  std::string why_not_;
};

// Keeps every event in order.
class RecordingSink : public ingest::EventSink {
 public:
  Result<void> emit(std::string_view event, std::string_view payload_json) override;
  std::vector<std::pair<std::string, std::string>> events() const;
  std::vector<std::string> names() const;
  // Waits until `count` events named `name` arrived; false on time-out.
  bool wait_for(std::string_view name, std::size_t count,
                std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<std::pair<std::string, std::string>> events_;
};

}  // namespace chiplore::testkit
