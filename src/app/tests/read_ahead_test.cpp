// The first dashboard read ahead at start-up: handed out once, and only while
// it is still what a fresh build would answer.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "app/application.hpp"
#include "app/dashboard_read_ahead.hpp"
#include "support/app_fixture.hpp"

namespace chiplore::app {
namespace {

using namespace std::chrono_literals;
using Clock = DashboardReadAhead::Clock;

TEST(DashboardReadAhead, HandsOutTheAnswerOnlyWhileNothingHasChanged) {
  // Noon, so that a few seconds never cross a day.
  const Clock::time_point built = std::chrono::sys_days{std::chrono::year{2026} / 3 / 14} + 12h;
  const db::WriteStamp at_build{7, 2};
  struct Case {
    const char* what;
    db::WriteStamp now_stamp;
    Clock::duration later;
    bool handed_out;
  };
  const Case cases[] = {
      {"unchanged, moments later", at_build, 300ms, true},
      {"a row written by this connection", {8, 2}, 300ms, false},
      {"a commit by another connection", {7, 3}, 300ms, false},
      {"too old", at_build, DashboardReadAhead::kMaxAge + 1s, false},
      {"the next day", at_build, 12h + 1s, false},
      {"a clock set back", at_build, -1s, false},
  };
  for (const Case& c : cases) {
    DashboardReadAhead ahead;
    ahead.offer(at_build, built, "{\"answer\":1}");
    const auto taken = ahead.take(c.now_stamp, built + c.later);
    EXPECT_EQ(taken.has_value(), c.handed_out) << c.what;
    if (c.handed_out) {
      EXPECT_EQ(*taken, "{\"answer\":1}") << c.what;
    }
    // Whatever the first call found, a second one builds its own.
    EXPECT_FALSE(ahead.open()) << c.what;
    EXPECT_FALSE(ahead.take(at_build, built + 1ms)) << c.what;
  }
}

// A request that comes while the read-ahead is under way is answered when
// it ends, with its offer or without one; none is kept once it has ended,
// nor once another command has ended the offer.
TEST(DashboardReadAhead, ARequestDuringTheReadAheadIsAnsweredWhenItEnds) {
  for (const bool offered : {true, false}) {
    SCOPED_TRACE(offered);
    DashboardReadAhead ahead;
    ahead.begin();
    std::optional<std::optional<std::string>> answered;
    EXPECT_TRUE(ahead.defer([&] { answered = ahead.take({1, 1}, Clock::now()); }));
    EXPECT_FALSE(answered);
    if (offered) ahead.offer({1, 1}, Clock::now(), "ready");
    ahead.abandon();
    ASSERT_TRUE(answered);
    EXPECT_EQ(*answered, offered ? std::optional<std::string>("ready") : std::nullopt);
    EXPECT_FALSE(ahead.defer([] { ADD_FAILURE() << "kept after the end"; }));
  }
  DashboardReadAhead ended;
  ended.begin();
  ended.close();  // another command came first
  EXPECT_FALSE(ended.defer([] { ADD_FAILURE() << "kept after the offer ended"; }));
  ended.abandon();

  // Another command after the request ends the offer for it too: it is
  // still run when the read-ahead ends, finds the offer ended, as
  // get_dashboard does, and builds its own; the late answer is not kept.
  DashboardReadAhead overtaken;
  overtaken.begin();
  std::optional<bool> found_open;
  EXPECT_TRUE(overtaken.defer([&] { found_open = overtaken.open(); }));
  overtaken.close();
  overtaken.offer({1, 1}, Clock::now(), "ready");
  EXPECT_EQ(found_open, false);
  EXPECT_FALSE(overtaken.take({1, 1}, Clock::now()));
}

TEST(DashboardReadAhead, AnOfferAfterTheEndIsDropped) {
  const Clock::time_point now = Clock::now();
  DashboardReadAhead taken_first;
  EXPECT_FALSE(taken_first.take({1, 1}, now));  // the page asked before the read-ahead was done
  taken_first.offer({1, 1}, now, "late");
  EXPECT_FALSE(taken_first.take({1, 1}, now));

  DashboardReadAhead closed;
  closed.close();  // another command came first
  closed.offer({1, 1}, now, "late");
  EXPECT_FALSE(closed.take({1, 1}, now));
}

// The host's main loop as the application sees it: functions posted from
// any thread, run in order on the thread that runs run_posted().
class PostedQueue {
 public:
  Application::PostFn poster() {
    return [this](std::function<void()> fn) {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(fn));
      ready_.notify_one();
    };
  }
  // Runs what is posted until `done` holds, waiting at most `limit` for more.
  void run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      std::function<void()> fn;
      {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_until(lock, until, [&] { return !queue_.empty(); })) return;
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
    }
  }
  // Runs what has been posted so far, without waiting.
  void run_ready() {
    std::deque<std::function<void()>> ready;
    {
      std::lock_guard lock(mutex_);
      ready.swap(queue_);
    }
    for (auto& fn : ready) fn();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
};

class ReadAheadTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_DATA_HOME", root.path().c_str(), 1); }

  CommandReply call(std::string_view name, std::string_view args = "{}") {
    std::optional<CommandReply> out;
    app.invoke(name, args, [&](CommandReply r) { out = std::move(r); });
    return out.value_or(CommandReply{false, "<later>"});
  }

  // A write the application's own connection does not make, as a second
  // program on the same file would.
  void write_from_another_connection() {
    sqlite3* other = nullptr;
    const std::string file = (root.path() / "com.chiplore.app" / "chiplore.sqlite3").string();
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(other,
                                "INSERT INTO import_events (at, kind, path, status, message) VALUES "
                                "('2026-03-14T12:00:00Z', 'watcher', '/elsewhere', 'ok', 'written elsewhere')",
                                nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error != nullptr ? error : "");
    sqlite3_free(error);
    sqlite3_close(other);
  }

  testkit::TempDir root;
  testing::CallLog sink;
  Application app{sink};
};

TEST_F(ReadAheadTest, AWriteAfterTheReadAheadReachesTheFirstDashboard) {
  ASSERT_TRUE(app.setup());
  app.warm_up();
  write_from_another_connection();
  const CommandReply first = call("get_dashboard");
  ASSERT_TRUE(first.ok) << first.body;
  EXPECT_NE(first.body.find("written elsewhere"), std::string::npos);
}

TEST_F(ReadAheadTest, OnlyTheFirstCallCanBeAnsweredFromIt) {
  ASSERT_TRUE(app.setup());
  app.warm_up();
  const CommandReply first = call("get_dashboard");
  ASSERT_TRUE(first.ok) << first.body;
  EXPECT_EQ(first.body.find("written elsewhere"), std::string::npos);
  write_from_another_connection();
  const CommandReply second = call("get_dashboard");
  ASSERT_TRUE(second.ok) << second.body;
  EXPECT_NE(second.body.find("written elsewhere"), std::string::npos);
}

TEST_F(ReadAheadTest, AnotherCommandFirstEndsTheOffer) {
  ASSERT_TRUE(app.setup());
  app.warm_up();
  ASSERT_TRUE(call("get_import_progress").ok);
  write_from_another_connection();
  const CommandReply dashboard = call("get_dashboard");
  ASSERT_TRUE(dashboard.ok) << dashboard.body;
  EXPECT_NE(dashboard.body.find("written elsewhere"), std::string::npos);
}

// The page's first dashboard, asked for before the read-ahead is done, is
// the read-ahead's answer, given on the caller's thread once it is done; a
// call after that builds its own at once.
TEST_F(ReadAheadTest, AFirstCallBeforeTheReadAheadIsDoneIsAnsweredByIt) {
  ASSERT_TRUE(app.setup());
  PostedQueue main_loop;
  app.announce_warm_up(main_loop.poster());
  std::optional<CommandReply> first;
  app.invoke("get_dashboard", "{}", [&](CommandReply r) { first = std::move(r); });
  EXPECT_FALSE(first);
  write_from_another_connection();  // before the read-ahead: in its answer
  app.warm_up();
  EXPECT_FALSE(first) << "answered off the caller's loop";
  main_loop.run_until([&] { return first.has_value(); });
  ASSERT_TRUE(first && first->ok) << (first ? first->body : "no answer");
  EXPECT_NE(first->body.find("written elsewhere"), std::string::npos);
  EXPECT_TRUE(call("get_dashboard").ok);
}

// The start-up as the program runs it: the read-ahead on a thread of its
// own, the page's first get_dashboard waiting for it, and the page's other
// calls answered meanwhile on the main thread. Every main command, the
// waiting one too, runs on the main thread; the ThreadSanitizer build runs
// this test to see that nothing else touches what they share.
TEST_F(ReadAheadTest, CommandsDuringTheReadAheadRunOnTheCallersThread) {
  ASSERT_TRUE(app.setup());
  PostedQueue main_loop;
  app.announce_warm_up(main_loop.poster());
  const std::thread::id main_thread = std::this_thread::get_id();

  std::optional<CommandReply> dashboard;
  std::thread::id answered_on;
  app.invoke("get_dashboard", "{}", [&](CommandReply r) {
    answered_on = std::this_thread::get_id();
    dashboard = std::move(r);
  });
  std::thread warm_up([&] { app.warm_up(); });
  // The page's other calls while the read-ahead runs, and after its answer
  // is posted: each answered at once, on this thread.
  const auto until = std::chrono::steady_clock::now() + 30s;
  int rounds_after = 0;
  while (rounds_after < 3 && std::chrono::steady_clock::now() < until) {
    for (std::string_view name : {"get_import_progress", "get_config", "get_hands"}) {
      const CommandReply reply = call(name);
      EXPECT_TRUE(reply.ok) << name << ": " << reply.body;
    }
    main_loop.run_ready();
    if (dashboard) ++rounds_after;
  }
  warm_up.join();
  ASSERT_TRUE(dashboard);
  EXPECT_TRUE(dashboard->ok) << dashboard->body;
  EXPECT_EQ(answered_on, main_thread);
}

}  // namespace
}  // namespace chiplore::app
