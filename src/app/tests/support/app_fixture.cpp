/*
 * Runs commands against a real dispatcher, database and worker pool for tests, and turns the
 * dispatcher's callback answers into plain return values. Events and replies meet in one
 * mutex-guarded log, so a test can check their order across threads. State must exist before the
 * dispatcher, whose context refers to it, and background work has to end before either goes away.
 */
#include "support/app_fixture.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "db/config_store.hpp"
#include "ingest/file_kind.hpp"
#include "ingest/ingest_file.hpp"

namespace chiplore::app::testing {

namespace fs = std::filesystem;

Result<void> CallLog::emit(std::string_view event, std::string_view payload_json) {
  add(fmt::format("event {} {}", event, payload_json));
  return {};
}

void CallLog::add(std::string line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(std::move(line));
}

std::vector<std::string> CallLog::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

// The space that ends the prefix keeps a longer name out: "import" does not match a line for
// "import-done". lines() returns a copy, so the mutex is not held while the lines are searched.
std::vector<std::string> CallLog::events_named(std::string_view name) const {
  std::vector<std::string> out;
  const std::string prefix = fmt::format("event {} ", name);
  for (const auto& line : lines()) {
    if (line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
  }
  return out;
}

AppFixture::AppFixture() {
  state.emplace(make_app_state(testkit::open_test_database(dir.path())));
  dispatcher.emplace(CommandContext{*state, log, dir.path()}, pool);
}

AppFixture::~AppFixture() {
  // Queued tasks may still use the state, so the pool drains first; the watcher and the import
  // worker end after it.
  pool.stop();
  if (state) {
    watcher::stop_watcher(*state->watch);
    state->import.worker->join();
  }
}

CommandReply AppFixture::call(std::string_view name, std::string_view args) {
  std::mutex m;
  std::condition_variable cv;
  std::optional<CommandReply> answer;
  dispatcher->dispatch(name, args, [&](CommandReply reply) {
    // Logged before the waiter is released, so the reply is in the log by the time call() returns
    // it.
    log->add(fmt::format("reply {} {}", reply.ok ? "ok" : "err", reply.body));
    std::lock_guard lock(m);
    answer = std::move(reply);
    // Notified with m still held: call() cannot wake, return and destroy cv while notify_all is
    // running.
    cv.notify_all();
  });
  std::unique_lock lock(m);
  if (!cv.wait_for(lock, std::chrono::seconds(30), [&] { return answer.has_value(); })) {
    ADD_FAILURE() << "no answer to " << name;
    return {false, "<no answer>"};
  }
  return *answer;
}

void AppFixture::store_config(const models::AppConfig& config) {
  auto saved = db::save_config_row(state->db, config);
  ASSERT_TRUE(saved) << saved.error().chain();
}

void AppFixture::import_hands(long long tournament, int hands) {
  std::string text;
  // Tournament 7 gets the numbers 700, 701 and so on; more than 100 hands would run into those of
  // tournament 8.
  for (int i = 0; i < hands; ++i) text += testkit::hand_text(tournament * 100 + i, tournament) + "\n\n\n";
  const fs::path file = dir / fmt::format("hh-{}.txt", tournament);
  testkit::write_text(file, text);
  models::AppConfig config;
  config.hero_name = "Hero";
  auto summary = ingest::ingest_file(state->db, config, file, ingest::ImportFileKind::HandHistory);
  // A failed ASSERT leaves only this helper; the test body goes on.
  ASSERT_EQ(summary.hands_imported, static_cast<std::uint32_t>(hands)) << fmt::format("{}", summary.errors);
}

std::vector<fs::path> AppFixture::backups() const {
  std::vector<fs::path> out;
  std::error_code ec;
  // With an error code, a missing folder gives an empty list instead of an exception. The order of
  // the entries is unspecified.
  for (const auto& entry : fs::directory_iterator(dir / "backups", ec)) out.push_back(entry.path());
  return out;
}

}  // namespace chiplore::app::testing
