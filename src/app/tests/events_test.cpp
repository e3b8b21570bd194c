// Events against answers: every event goes out after its change and before
// the command's own answer; a failed command sends none.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <thread>

#include "chiplore/json.hpp"
#include "app/event_gate.hpp"
#include "db/backup.hpp"
#include "support/app_fixture.hpp"

namespace chiplore::app {
namespace {

namespace fs = std::filesystem;
using testing::AppFixture;

// Payload of data-updated when a command other than an import changed the data. It is compared as
// text, so the order of the fields matters too.
constexpr const char* kZeroSummary =
    R"({"filesSeen":0,"filesImported":0,"handsImported":0,"summariesImported":0,"errors":[]})";

class EventsTest : public AppFixture {
 protected:
  // The lines logged from index `start` on.
  std::vector<std::string> lines_from(std::size_t start) const {
    // A start beyond the end gives an empty list instead of an iterator past the end.
    auto all = log->lines();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(start, all.size())), all.end()};
  }

  // Creates both folders as well as naming them, so a test that wants a missing or unusable folder
  // has to set that up itself.
  models::AppConfig folders_config(bool watcher) {
    models::AppConfig c;
    c.hero_name = "Hero";
    fs::create_directories(dir / "hh");
    fs::create_directories(dir / "ts");
    c.hand_history_dir = (dir / "hh").string();
    c.tournament_summary_dir = (dir / "ts").string();
    c.watcher_enabled = watcher;
    return c;
  }
};

// Each command must log exactly two lines, the event first and then the reply, so a page that
// reacts to the answer has already been told of the change.
TEST_F(EventsTest, DataChangingCommandsSendDataUpdatedBeforeTheirAnswer) {
  import_hands(333, 2);
  struct Case {
    const char* command;
    const char* args;
  };
  // The order matters: the adjustment needs tournament 333, and the deletion then removes it.
  // clear_data runs with that tournament already gone and still has to send the event.
  const Case cases[] = {
      {"adjust_tournament", R"({"adjustment": {"tournamentId": "333", "entryNumber": 1, "name": "N", "status": "Finished",
        "buyIn": 1, "fee": 0, "bountyBuyIn": 0, "currency": "USD", "prizeAmount": 0, "bountiesWon": 0,
        "bountyCount": 0}})"},
      {"delete_tournament", R"({"tournamentId": "333", "entryNumber": 1})"},
      {"clear_data", "{}"},
  };
  for (const Case& c : cases) {
    // Remembers where the log stands, so that lines from the import or from earlier rows are not
    // counted.
    const std::size_t start = log->lines().size();
    const CommandReply reply = call(c.command, c.args);
    ASSERT_TRUE(reply.ok) << c.command << ": " << reply.body;
    EXPECT_EQ(lines_from(start),
              (std::vector<std::string>{fmt::format("event data-updated {}", kZeroSummary), "reply ok null"}))
        << c.command;
  }
}

TEST_F(EventsTest, FailedCommandsSendNothing) {
  const std::pair<const char*, const char*> cases[] = {
      {"adjust_tournament", R"({"adjustment": {"tournamentId": "404", "entryNumber": 1, "name": "N", "status": "Finished",
        "buyIn": 1, "fee": 0, "bountyBuyIn": 0, "currency": "USD", "prizeAmount": 0, "bountiesWon": 0,
        "bountyCount": 0}})"},
      {"delete_tournament", R"({"tournamentId": "404", "entryNumber": 1})"},
      {"reset_tournament_from_import", R"({"tournamentId": "404", "entryNumber": 1})"},
      {"delete_tournament", R"({"tournamentId": "404", "entryNumber": 0})"},
      {"restore_database", R"({"sourcePath": "/nonexistent/chiplore.sqlite3"})"},
      {"start_import", R"({"options": {"range": "all"}})"},
  };
  for (const auto& [command, args] : cases) {
    const CommandReply reply = call(command, args);
    EXPECT_FALSE(reply.ok) << command;
  }
  // The log also holds the replies, so only lines that begin with "event " count as a failure.
  for (const auto& line : log->lines()) EXPECT_FALSE(line.starts_with("event ")) << line;
  EXPECT_EQ(call("delete_tournament", R"({"tournamentId": "404", "entryNumber": 1})").body,
            "tournament 404 [1] was not found");
}

// A host whose every send fails.
class FailingHost : public ingest::EventSink {
 public:
  // Fails in both possible ways: data-updated throws, and other events return an error. The
  // dispatcher has to withstand the exception as well as the failed result.
  Result<void> emit(std::string_view event, std::string_view) override {
    if (event == ingest::kDataUpdatedEvent) throw std::runtime_error("window gone");
    return fail("no listener");
  }
};

TEST_F(EventsTest, AFailedSendChangesNeitherTheResultNorTheAnswer) {
  import_hands(666, 1);
  FailingHost host;
  // A second dispatcher over the same state and pool, with its own gate around the failing host.
  // The change therefore lands in the fixture's database while the event goes to the host that
  // fails.
  Dispatcher failing(CommandContext{*state, std::make_shared<EventGate>(host), dir.path()}, pool);
  // Kept as a list so that a second answer, for instance one sent after the exception, would show
  // up in the count.
  std::vector<CommandReply> replies;
  failing.dispatch("delete_tournament", R"({"tournamentId": "666", "entryNumber": 1})",
                   [&](CommandReply r) { replies.push_back(std::move(r)); });
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(replies[0].ok) << replies[0].body;
  EXPECT_EQ(replies[0].body, "null");
  // The deletion stands although the send threw: the row is gone and the answer is still ok.
  EXPECT_EQ(testkit::count_rows(state->db, "tournaments"), 0);
}

TEST_F(EventsTest, RecomputeAccountingSendsNullThenAnswersTheCount) {
  const CommandReply empty = call("recompute_accounting");
  // With no tournaments the count is 0, yet the event is still sent. Its payload is null here, not
  // the zero summary that the other commands send.
  EXPECT_EQ(log->lines(), (std::vector<std::string>{"event data-updated null", "reply ok 0"}));
  EXPECT_TRUE(empty.ok);
  import_hands(444, 1);
  EXPECT_EQ(call("recompute_accounting").body, "1");
}

TEST_F(EventsTest, StartImportSendsItsFirstProgressBeforeItsAnswer) {
  store_config(folders_config(false));
  testkit::write_text(dir / "hh" / "HH20240105 one.txt", testkit::hand_text(1) + "\n\n" + testkit::hand_text(2));
  const CommandReply reply = call("start_import", R"({"options": {"range": "all"}})");
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_TRUE(reply.body.starts_with(R"({"filesSeen":1,"eligibleFiles":1,)")) << reply.body;
  // A copy of the log, since the import may still be adding lines while the checks below run.
  const auto lines = log->lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with(R"(event import-progress {"running":true,"cancelled":false,"startedAt":")"))
      << lines[0];
  // The reply follows the first progress; the task's own events may come before or after it.
  auto reply_at = std::find(lines.begin(), lines.end(), "reply ok " + reply.body);
  ASSERT_NE(reply_at, lines.end());
  // Index 0 is the first progress event, so the reply may stand anywhere after it.
  EXPECT_GT(reply_at - lines.begin(), 0);

  // A second start while one runs: the running flag decides.
  for (int i = 0; i < 3000 && state->import.running->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The wait above lasts at most 30 seconds, 3000 rounds of 10 ms. The real import must have ended
  // before the flag is set by hand, or its own end could clear the flag again.
  ASSERT_FALSE(state->import.running->load());
  // Setting the flag directly stands for a running import without depending on timing.
  // start_import and restore_database both refuse on it.
  state->import.running->store(true);
  EXPECT_EQ(call("start_import", R"({"options": {"range": "all"}})").body, "an import is already running");
  EXPECT_EQ(call("restore_database", R"({"sourcePath": "x"})").body, "cannot restore while an import is running");
  state->import.running->store(false);
}

// Mend: once a restore has committed the page must reload, even when the
// watcher restart that follows fails; the failure is still the answer.
TEST_F(EventsTest, RestoreSendsDataUpdatedOnceRestoredEvenWhenTheWatcherFails) {
  models::AppConfig config = folders_config(true);
  testkit::write_text(dir / "not-a-folder", "x");
  config.hand_history_dir = (dir / "not-a-folder").string();  // exists, but cannot be watched
  // The configuration is stored before the copy is taken, and the second half of the test keeps
  // the same order. Swapping the two would leave the copy without the folder this test depends on.
  store_config(config);
  const fs::path source = dir / "source.sqlite3";
  ASSERT_TRUE(db::backup_to(state->db, source));

  const CommandReply reply = call("restore_database", fmt::format(R"({{"sourcePath": "{}"}})", source.string()));
  EXPECT_FALSE(reply.ok);
  EXPECT_FALSE(reply.body.empty());
  EXPECT_EQ(log->lines().front(), fmt::format("event data-updated {}", kZeroSummary));
  // One event and one reply: the failed watcher restart must neither hold back the event nor cause
  // a second one.
  EXPECT_EQ(log->lines().size(), 2u);

  // With folders that can be watched, the restore answers its backup.
  store_config(folders_config(true));
  ASSERT_TRUE(db::backup_to(state->db, source));
  const CommandReply good = call("restore_database", fmt::format(R"({{"sourcePath": "{}"}})", source.string()));
  ASSERT_TRUE(good.ok) << good.body;
  EXPECT_TRUE(good.body.find("chiplore-pre-restore-") != std::string::npos) << good.body;
  EXPECT_TRUE(state->watch->running());
}

// Mend: the database layer's delete takes the backup; the command adds none.
TEST_F(EventsTest, DeleteTakesOneBackup) {
  import_hands(555, 1);
  ASSERT_TRUE(call("delete_tournament", R"({"tournamentId": "555", "entryNumber": 1})").ok);
  const auto files = backups();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].filename().string().starts_with("chiplore-pre-delete-tournament-")) << files[0];
  EXPECT_EQ(testkit::count_rows(state->db, "tournaments"), 0);
}

TEST_F(EventsTest, SaveConfigRestartsTheWatcherAndAnswersTheDecodedConfig) {
  const CommandReply on = call("save_config", fmt::format(R"({{"config": {{"heroName": "Hero",
      "handHistoryDir": "{}", "tournamentSummaryDir": null, "watcherEnabled": true, "extra": 1}}}})",
                                                          (dir / "hh").string()));
  // The folder does not exist yet: no error; the watcher runs to watch it once it is there.
  ASSERT_TRUE(on.ok) << on.body;
  EXPECT_TRUE(state->watch->running());
  fs::create_directories(dir / "hh");
  ASSERT_TRUE(call("save_config", fmt::format(R"({{"config": {{"heroName": "Hero", "handHistoryDir": "{}",
      "watcherEnabled": true}}}})", (dir / "hh").string())).ok);
  EXPECT_TRUE(state->watch->running());
  // Switching the watcher off has to stop the one already running, not just store the setting.
  const CommandReply off = call("save_config", R"({"config": {"heroName": "Hero", "watcherEnabled": false}})");
  ASSERT_TRUE(off.ok) << off.body;
  EXPECT_FALSE(state->watch->running());
  // The answer to save_config is the configuration as decoded, so reading it back must give the
  // same text.
  EXPECT_EQ(call("get_config").body, off.body);
  for (const auto& line : log->lines()) EXPECT_FALSE(line.starts_with("event ")) << line;
}

}  // namespace
}  // namespace chiplore::app
