// A dispatcher over a database in a fresh folder, with one log that records
// events and answers in the order they happen.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "app/dispatcher.hpp"
#include "app/worker_pool.hpp"
#include "ingest/event_sink.hpp"
#include "testkit.hpp"

namespace chiplore::app::testing {

// "event NAME PAYLOAD" and "reply ok|err BODY" lines, in order.
class CallLog : public ingest::EventSink {
 public:
  Result<void> emit(std::string_view event, std::string_view payload_json) override;
  void add(std::string line);
  std::vector<std::string> lines() const;
  std::vector<std::string> events_named(std::string_view name) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

class AppFixture : public ::testing::Test {
 protected:
  AppFixture();
  ~AppFixture() override;

  // Calls and waits for the answer (generously, for the task commands).
  CommandReply call(std::string_view name, std::string_view args = "{}");
  // Stores the configuration row directly.
  void store_config(const models::AppConfig& config);
  // Imports one hand-history file of `hands` hands of one tournament.
  void import_hands(long long tournament, int hands);
  std::vector<std::filesystem::path> backups() const;

  testkit::TempDir dir;
  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  std::optional<AppState> state;
  WorkerPool pool;
  std::optional<Dispatcher> dispatcher;
};

}  // namespace chiplore::app::testing
