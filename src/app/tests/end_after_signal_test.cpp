#include "app/end_after_signal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "db/database.hpp"
#include "ingest/ingest_file.hpp"
#include "models/app_config.hpp"
#include "testkit.hpp"

namespace chiplore::app {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kGrace = std::chrono::milliseconds(1000);
constexpr int kCommittedHands = 20;

// Written to by the stand-in for the main loop's own handler.
int g_loop_fd = -1;

void loop_handler(int) { (void)!::write(g_loop_fd, "q", 1); }

// The child: a database with committed hands and a store under way, a main
// loop's handler that cannot end a loop whose thread is held up, and a main
// thread that waits for ever, as one blocked on a share that stopped answering.
[[noreturn]] void run_held_up_program(const fs::path& folder, int ready_fd) {
  db::Database db = testkit::open_test_database(folder);
  std::string text;
  for (int i = 0; i < kCommittedHands; ++i) text += testkit::hand_text(900 + i) + "\n\n\n";
  testkit::write_text(folder / "hands.txt", text);
  models::AppConfig config;
  config.hero_name = "Hero";
  if (ingest::ingest_file(db, config, folder / "hands.txt", ingest::ImportFileKind::HandHistory).hands_imported !=
      kCommittedHands) {
    ::_exit(3);
  }
  auto held = db::lock_connection(db);
  if (!held || !held->execute_batch("BEGIN; DELETE FROM hands; DELETE FROM tournaments;")) ::_exit(4);

  struct sigaction loop {};
  loop.sa_handler = loop_handler;
  sigemptyset(&loop.sa_mask);
  loop.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT}) ::sigaction(sig, &loop, nullptr);
  end_after_signal(kGrace);

  (void)!::write(ready_fd, "r", 1);
  for (;;) ::sleep(60);
}

TEST(EndAfterSignalTest, AProgramWhoseMainThreadIsHeldUpEndsAfterTheGraceWithWhatItCommitted) {
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    testkit::TempDir dir;
    int ready[2];
    int loop[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(loop, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      g_loop_fd = loop[1];
      run_held_up_program(dir.path(), ready[1]);
    }
    ::close(ready[1]);
    ::close(loop[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1) << "the child failed before it was ready";
    ::close(ready[0]);

    const auto sent = Clock::now();
    ASSERT_EQ(::kill(child, sig), 0);
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && Clock::now() - sent < std::chrono::seconds(10)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto took = Clock::now() - sent;
    if (done == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ::close(loop[0]);
      FAIL() << "still running 10 s after the signal";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + sig) << "status " << status;
    EXPECT_GE(took, kGrace - std::chrono::milliseconds(50));  // time for an orderly end first
    EXPECT_LT(took, kGrace + std::chrono::seconds(3));
    EXPECT_EQ(::read(loop[0], &c, 1), 1) << "the main loop's own handler did not run";
    ::close(loop[0]);

    // Reopened, the database holds every committed hand and none of the
    // store that was under way.
    db::Database db = testkit::open_test_database(dir.path());
    EXPECT_EQ(testkit::count_rows(db, "hands"), kCommittedHands);
    auto guard = db::lock_connection(db);
    ASSERT_TRUE(guard);
    EXPECT_EQ(guard->query_value<std::string>("PRAGMA integrity_check").value_or(std::nullopt), "ok");
  }
}

}  // namespace
}  // namespace chiplore::app
