// Crash reports, written by child processes: the layout of one report,
// several in a row, a payload that is no text, a failure on a worker
// thread, an escaped exception and a fatal signal.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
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

}  // namespace

// Outside the unnamed namespace: this test program exports its symbols, so
// the loader can name this frame without the symbol tables.
[[gnu::noinline]] void exported_crash_frame() {
  segfault_in_named_frame();
  asm volatile("");
}

namespace {

// What addr2line makes of a module and an offset: the function and its place.
std::string addr2line(const std::string& module, const std::string& offset) {
  const std::string command = fmt::format("addr2line -f -C -e '{}' {} 2>/dev/null", module, offset);
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  return out;
}

TEST_F(CrashLogTest, ASignalReportNamesItsFramesOnceTheSymbolsAreLoaded) {
  for (bool loaded : {false, true}) {
    fs::remove(log_path());
    EXPECT_EXIT(
        {
          install_crash_hook(log_path());
          if (loaded) load_backtrace_symbols();
          exported_crash_frame();
        },
        ::testing::KilledBySignal(SIGSEGV), "^$");
    const std::string text = log();
    EXPECT_EQ(count_reports(text), 1u) << text;
    // Before, the handler reads no symbol table: the names the modules
    // export, and each frame's module and offset.
    EXPECT_EQ(text.find("segfault_in_named_frame") != std::string::npos, loaded) << text;
    EXPECT_NE(text.find("exported_crash_frame"), std::string::npos) << text;
    EXPECT_EQ(text.find("crash_log_test.cpp:") != std::string::npos, loaded) << text;
    if (loaded) continue;
    // Each of the program's frames resolves with addr2line, to the function
    // that failed among them.
    const std::string program = fs::read_symlink("/proc/self/exe").string();
    const std::regex place(R"(\n {13}at ([^\n(]+)\(\+(0x[0-9a-f]+)\)\n)");
    std::string resolved;
    int program_frames = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), place), end; it != end; ++it) {
      EXPECT_TRUE(fs::path((*it)[1].str()).is_absolute()) << (*it)[1];
      if ((*it)[1] != program) continue;
      ++program_frames;
      resolved += addr2line(program, (*it)[2]);
    }
    EXPECT_GE(program_frames, 3) << text;
    if (resolved.empty()) GTEST_SKIP() << "addr2line (binutils) is not installed";
    EXPECT_NE(resolved.find("segfault_in_named_frame()"), std::string::npos) << resolved;
    EXPECT_NE(resolved.find("crash_log_test.cpp:"), std::string::npos) << resolved;
  }
}

// kill and sigqueue from another process: the report names the sender
// rather than an address that nothing failed at.
TEST_F(CrashLogTest, ASignalSentByAnotherProcessNamesItsSender) {
  for (const int sig : {SIGSEGV, SIGBUS}) {
    fs::remove(log_path());
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      install_crash_hook(log_path());
      (void)!::write(ready[1], "x", 1);
      for (;;) ::pause();
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    if (sig == SIGSEGV) {
      ::kill(child, sig);
    } else {
      ::sigqueue(child, sig, sigval{7});
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    const std::string text = log();
    EXPECT_EQ(count_reports(text), 1u) << text;
    EXPECT_NE(text.find(fmt::format("\nmessage: fatal signal {} sent by process {}\nbacktrace:\n",
                                    sig == SIGSEGV ? "SIGSEGV" : "SIGBUS", ::getpid())),
              std::string::npos)
        << text;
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
