// Crash reports, written by child processes: the layout of one report,
// several in a row, a payload that is no text, a failure on a worker
// thread, an escaped exception and a fatal signal.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "app/crash_log.hpp"
#include "app/worker_pool.hpp"
#include "db/clock.hpp"
#include "ingest/import_run.hpp"
#include "testkit.hpp"

namespace chiplore::app {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::size_t count_reports(const std::string& log) {
  std::size_t n = 0;
  for (std::size_t at = log.find("] panic\nlocation: "); at != std::string::npos;
       at = log.find("] panic\nlocation: ", at + 1)) {
    ++n;
  }
  return n;
}

// One report: the time, the label, the location, the message and a backtrace.
const std::regex& report_pattern() {
  static const std::regex pattern(
      R"(\n\[\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00\] panic\n)"
      R"(location: [^\n]+:\d+\nmessage: [^\n]*\nbacktrace:\n[\s\S]*?\n)");
  return pattern;
}

class CrashLogTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
  fs::path log_path() const { return dir / "data" / "chiplore-crash.log"; }
  std::string log() const { return read_file(log_path()); }

  testkit::TempDir dir;
};

[[noreturn]] void panic_with_number(int n) { panic(fmt::format("boom {}", n)); }

TEST_F(CrashLogTest, APanicOnTheMainThreadWritesOneReportAndEndsTheProgram) {
  EXPECT_DEATH(
      {
        install_crash_hook(log_path());
        // As from the host's event loop: nothing catches it on the way out.
        []() noexcept { panic_with_number(42); }();
      },
      "^$");
  const std::string text = log();
  EXPECT_EQ(count_reports(text), 1u) << text;
  std::smatch m;
  ASSERT_TRUE(std::regex_match(text, m, std::regex(R"(\n\[[^\]]+\] panic\nlocation: [^\n]*crash_log_test\.cpp:\d+\n)"
                                                   R"(message: boom 42\nbacktrace:\n[\s\S]+\n)")))
      << text;
  // A real trace: frames with their source places, this test's among them.
  EXPECT_NE(text.find("panic_with_number"), std::string::npos) << text;
  EXPECT_NE(text.find("crash_log_test.cpp:"), std::string::npos);
}

TEST_F(CrashLogTest, ReportsInARowFromAnyThreadAndAnyPayload) {
  EXPECT_EXIT(
      {
        install_crash_hook(log_path());
        run_contained([] { panic("first"); });
        std::thread([] { run_contained([] { throw 42; }); }).join();
        WorkerPool pool(1);
        pool.post([] { throw std::runtime_error("worker broke"); });
        pool.stop();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "^$");
  const std::string text = log();
  ASSERT_EQ(count_reports(text), 3u) << text;
  EXPECT_TRUE(text.starts_with("\n[")) << text;
  std::vector<std::string> messages;
  for (std::sregex_iterator it(text.begin(), text.end(), report_pattern()), end; it != end; ++it) {
    const std::string report = it->str();
    const auto at = report.find("message: ") + 9;
    messages.push_back(report.substr(at, report.find('\n', at) - at));
  }
  EXPECT_EQ(messages, (std::vector<std::string>{"first", "unknown panic payload", "worker broke"}));
}

TEST_F(CrashLogTest, AnExceptionEscapingAThreadIsReportedOnceWithItsText) {
  EXPECT_DEATH(
      {
        install_crash_hook(log_path());
        std::thread([] { throw std::runtime_error("escaped the thread"); }).join();
      },
      "^$");
  const std::string text = log();
  EXPECT_EQ(count_reports(text), 1u) << text;
  EXPECT_NE(text.find("\nlocation: <unknown>:0\nmessage: escaped the thread\nbacktrace:\n"), std::string::npos)
      << text;
}

TEST_F(CrashLogTest, AFatalSignalIsReportedAndEndsTheProcessAsTheSignalWould) {
  for (int sig : {SIGSEGV, SIGFPE, SIGABRT}) {
    fs::remove(log_path());
    EXPECT_EXIT(
        {
          install_crash_hook(log_path());
          std::raise(sig);
        },
        ::testing::KilledBySignal(sig), "^$");
    const std::string text = log();
    EXPECT_EQ(count_reports(text), 1u) << text;
    EXPECT_TRUE(std::regex_search(text, report_pattern())) << text;
    EXPECT_NE(text.find(fmt::format("message: fatal signal {}", sig == SIGSEGV ? "SIGSEGV"
                                                                 : sig == SIGFPE ? "SIGFPE"
                                                                                 : "SIGABRT")),
              std::string::npos)
        << text;
  }
}

[[gnu::noinline]] void segfault_in_named_frame() {
  std::raise(SIGSEGV);
  asm volatile("");  // keeps this frame out of a tail call
}

TEST_F(CrashLogTest, ASignalReportNamesItsFramesOnceTheSymbolsAreLoaded) {
  for (bool loaded : {false, true}) {
    fs::remove(log_path());
    EXPECT_EXIT(
        {
          install_crash_hook(log_path());
          if (loaded) load_backtrace_symbols();
          segfault_in_named_frame();
        },
        ::testing::KilledBySignal(SIGSEGV), "^$");
    const std::string text = log();
    EXPECT_EQ(count_reports(text), 1u) << text;
    // Before, the handler reads nothing: the frames' addresses only.
    EXPECT_EQ(text.find("segfault_in_named_frame") != std::string::npos, loaded) << text;
    EXPECT_EQ(text.find("crash_log_test.cpp:") != std::string::npos, loaded) << text;
    if (!loaded) {
      EXPECT_NE(text.find("             at 0x"), std::string::npos) << text;
    }
  }
}

TEST_F(CrashLogTest, AMissingFolderIsCreatedAndAnUnwritableLogLosesOnlyTheReport) {
  EXPECT_EXIT(
      {
        install_crash_hook(dir / "gone" / "deeper" / "chiplore-crash.log");
        run_contained([] { panic("into a new folder"); });
        fs::create_directories(dir / "a-folder");
        install_crash_hook(dir / "a-folder");  // a folder cannot be opened for appending
        run_contained([] { panic("lost"); });
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "^$");
  EXPECT_NE(read_file(dir / "gone" / "deeper" / "chiplore-crash.log").find("message: into a new folder\n"),
            std::string::npos);
}

// Throws on every event: a failure inside the import loop.
class BrokenSink : public ingest::EventSink {
 public:
  Result<void> emit(std::string_view, std::string_view) override { throw std::runtime_error("sink broke"); }
};

// Runs one import task whose events fail; exits 0 once the task has ended its work.
[[noreturn]] void import_with_broken_sink(const fs::path& folder, const fs::path& log) {
  install_crash_hook(log);
  auto state = ingest::new_import_state();
  state.running->store(true);
  ingest::ImportTask task{std::make_shared<BrokenSink>(), testkit::open_test_database(folder),
                          state.cancel, state.running, state.progress, models::AppConfig{}, {}, {}};
  task.plan.files.push_back({folder / "a.txt", ingest::ImportFileKind::HandHistory});
  std::thread(ingest::import_worker, std::move(task)).join();
  std::_Exit(state.running->load() ? 1 : 0);
}

TEST_F(CrashLogTest, AFailureContainedByTheImportThreadReachesTheLog) {
  EXPECT_EXIT(import_with_broken_sink(dir.path(), log_path()), ::testing::ExitedWithCode(0), "^$");
  const std::string text = log();
  EXPECT_EQ(count_reports(text), 1u) << text;
  EXPECT_NE(text.find("\nmessage: sink broke\n"), std::string::npos) << text;
}

TEST(CrashLogTime, MatchesTheFormOfEveryOtherInstant) {
  using namespace std::chrono;
  const std::pair<long long, long> cases[] = {
      {0, 0}, {1'734'000'000, 0}, {1'734'000'000, 500'000'000}, {1'734'000'000, 123'456'000},
      {1'734'000'000, 1}, {951'782'400, 999'999'999},  // 2000-02-29
      {4'102'444'799, 10'000'000},                     // 2099-12-31
  };
  for (const auto& [s, ns] : cases) {
    char out[48];
    const std::size_t n = format_report_time(s, ns, out);
    EXPECT_EQ(std::string(out, n), db::format_rfc3339(db::Instant(seconds(s)) + nanoseconds(ns))) << s << " " << ns;
  }
}

}  // namespace
}  // namespace chiplore::app
