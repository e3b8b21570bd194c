// The test share itself: what waits when it hangs, and what ends it.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

#include "chiplore/testing/temp_dir.hpp"
#include "test_share.hpp"

namespace fs = std::filesystem;
using chiplore::platform::testing::TestShare;
using chiplore::testing::TempDir;
using namespace std::chrono_literals;

namespace {

// The errno of a stat, 0 when it succeeds.
int stat_error(const fs::path& p) {
  struct stat st {};
  // errno is read only after a failure, since a successful call leaves it with no meaning.
  return ::stat(p.c_str(), &st) == 0 ? 0 : errno;
}

// A file that cannot be opened reads as empty text, so a failed read shows up as a mismatch with
// the expected content.
std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Member order matters: both paths are built from dir, so it comes first, and destruction runs in
// reverse, so the share goes before the directory it is mounted in.
struct Mounted {
  TempDir dir;
  fs::path backing = dir.path() / "backing", at = dir.path() / "share";
  std::optional<TestShare> share;

  Mounted() {
    fs::create_directories(backing / "day1");
    std::ofstream(backing / "day1" / "t1.txt") << "hand 1";
    std::ofstream(backing / "t0.txt") << "hand 0";
    fs::create_directories(at);
    share.emplace(TestShare::mount(backing, at));
  }
  ~Mounted() {
    // Runs before any member is destroyed, so requests still held are answered while the share
    // exists.
    if (share) share->answer();
  }
};

}  // namespace

TEST(TestShare, WhatWaitsWhileItHangsAndWhatAnswers) {
  struct Case {
    const char* mode;
    std::function<void(TestShare&)> hang;
    bool root_answers;
  };
  const Case cases[] = {
      {"hang", [](TestShare& s) { s.hang(); }, false},
      {"hang_files", [](TestShare& s) { s.hang_files(); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // A new mount for each case, so neither a hang nor cached entries carry over from the case
    // before.
    Mounted m;
    if (!m.share->mounted()) GTEST_SKIP() << "cannot mount a share here (" << m.share->why_not() << ")";
    // Known to the kernel before the share hangs: nothing of them may come from its caches.
    ASSERT_EQ(stat_error(m.at / "t0.txt"), 0);
    ASSERT_EQ(read_text(m.at / "day1" / "t1.txt"), "hand 1");

    c.hang(*m.share);
    // Each request gets a thread of its own because it may block; launch::async rules out a
    // deferred run, which would not start until someone waited.
    auto root = std::async(std::launch::async, [&] {
      std::vector<std::string> names;
      // A failed stat gives an empty list, which cannot equal the expected names.
      if (stat_error(m.at) != 0) return names;
      for (const auto& e : fs::directory_iterator(m.at)) names.push_back(e.path().filename().string());
      std::sort(names.begin(), names.end());
      return names;
    });
    auto file = std::async(std::launch::async, [&] { return stat_error(m.at / "t0.txt"); });
    auto below = std::async(std::launch::async, [&] { return read_text(m.at / "day1" / "t1.txt"); });
    // Before the futures wait for their ends, should an assertion leave early.
    const struct AnswerAtEnd {
      TestShare& share;
      ~AnswerAtEnd() { share.answer(); }
    } answer_at_end{*m.share};
    const std::vector<std::string> listed{"day1", "t0.txt"};
    if (c.root_answers) {
      ASSERT_EQ(root.wait_for(5s), std::future_status::ready);
      EXPECT_EQ(root.get(), listed);
    }
    // This wait gives all the requests their 300 ms, so the checks after it need only poll with 0
    // ms.
    EXPECT_EQ(file.wait_for(300ms), std::future_status::timeout);
    EXPECT_EQ(below.wait_for(0ms), std::future_status::timeout);
    if (!c.root_answers) {
      EXPECT_EQ(root.wait_for(0ms), std::future_status::timeout);
    }
    // The stat of t0.txt and the read below day1 make two; a root that hangs as well makes three.
    EXPECT_GE(m.share->waiting(), c.root_answers ? 2u : 3u);

    const std::size_t answered = m.share->answered();
    m.share->answer();
    ASSERT_EQ(file.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(file.get(), 0);
    ASSERT_EQ(below.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(below.get(), "hand 1");
    // Where the root answered, its future was used up by get() above and must not be waited on
    // again.
    if (!c.root_answers) {
      ASSERT_EQ(root.wait_for(5s), std::future_status::ready);
      EXPECT_EQ(root.get(), listed);
    }
    EXPECT_EQ(m.share->waiting(), 0u);
    EXPECT_GT(m.share->answered(), answered);
  }
}

TEST(TestShare, ARequestItsCallerGivesUpOnEndsWithEintr) {
  Mounted m;
  if (!m.share->mounted()) GTEST_SKIP() << "cannot mount a share here (" << m.share->why_not() << ")";
  struct sigaction wake {}, before {};
  wake.sa_handler = [](int) {};  // no SA_RESTART: the wait is given up
  ::sigaction(SIGUSR1, &wake, &before);

  m.share->hang();
  std::promise<int> result;
  std::thread asker([&] { result.set_value(stat_error(m.at / "t0.txt")); });
  // Waits up to 5 s (500 × 10 ms) for the request to arrive: a signal handled before the stat
  // blocks would interrupt nothing.
  for (int i = 0; i < 500 && m.share->waiting() == 0; ++i) std::this_thread::sleep_for(10ms);
  const std::size_t held = m.share->waiting();
  ::pthread_kill(asker.native_handle(), SIGUSR1);
  auto ended = result.get_future();
  // Taken before answer(), so true means the signal alone ended the wait.
  const bool in_time = ended.wait_for(5s) == std::future_status::ready;
  m.share->answer();  // lets the thread end should it still wait
  asker.join();
  ::sigaction(SIGUSR1, &before, nullptr);
  // The assertions wait until after the join: returning early with a joinable thread would
  // terminate the program.
  ASSERT_EQ(held, 1u);
  ASSERT_TRUE(in_time);
  EXPECT_EQ(ended.get(), EINTR);
  EXPECT_EQ(m.share->waiting(), 0u);
}
