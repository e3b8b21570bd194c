// The diagnostics text: the whole report for a small database with and
// without redaction, the crash-log tail, and what redaction replaces.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/diagnostics.hpp"
#include "db/config_store.hpp"
#include "db/diagnostics.hpp"
#include "db/import_log.hpp"
#include "testkit.hpp"

namespace chiplore::app {
namespace {

namespace fs = std::filesystem;

#if defined(__x86_64__)
// What the whole-text test expects after "Platform: ", chosen by the architecture the test is
// built for.
constexpr std::string_view kPlatform = "linux x86_64";
#elif defined(__aarch64__)
constexpr std::string_view kPlatform = "linux aarch64";
#else
constexpr std::string_view kPlatform = "";
#endif

// Gives each test a new database in its own temporary folder, which also serves as the data folder
// where the crash log is looked for.
class DiagnosticsTest : public ::testing::Test {
 protected:
  // HOME is overwritten with a fixed folder, so the home path to redact is the same on every
  // machine that runs the tests.
  DiagnosticsTest() : db(testkit::open_test_database(dir.path())) { ::setenv("HOME", "/home/ace", 1); }

  // The fixed time makes the text comparable byte for byte. A failed report is recorded as a test
  // failure and comes back as an empty string, so the caller can go on.
  std::string bundle(const std::optional<std::string>& context, bool redacted) {
    auto text = diagnostics_bundle(db, dir.path(), context, redacted, "2026-01-02T03:04:05+00:00");
    EXPECT_TRUE(text) << text.error().message();
    return text.value_or("");
  }
  // The part of the report from the line `title` on.
  std::string section(const std::string& report, std::string_view title) {
    // The title must fill a whole line, so the same words inside a log message do not match. The +
    // 1 drops the line feed before it; a missing section gives an empty string.
    const auto at = report.find(fmt::format("\n{}\n", title));
    return at == std::string::npos ? std::string() : report.substr(at + 1);
  }

  // Must stay declared before `db`: members are built in this order, and the database is opened
  // inside this folder.
  testkit::TempDir dir;
  db::Database db;
};

TEST_F(DiagnosticsTest, TheWholeTextWithAndWithoutRedaction) {
  models::AppConfig config;
  config.hero_name = "ace";
  config.hand_history_dir = "/home/ace/PokerStars/HH";
  config.tournament_summary_dir = "/home/ace/PokerStars/TS";
  ASSERT_TRUE(db::save_config_row(db, config));
  // The details hold a real line feed. The report shows it as a backslash and an "n", which keeps
  // the details on one line.
  ASSERT_TRUE(db::add_app_log(db, "error", "window-error", "boom for ace", "line1\nline2 /home/ace/PokerStars/HH/x.txt"));
  ASSERT_TRUE(db::add_import_event(db, "hand_history", "/home/ace/PokerStars/HH/HH1.txt", "ok", "imported 3 hands"));
  testkit::write_text(dir / "chiplore-crash.log",
                      "\n[2026-01-01T00:00:00+00:00] panic\nlocation: /home/ace/src/x.cpp:7\nmessage: m\nbacktrace:\n"
                      "   0: f\n             at " + dir.path().string() + "/y.cpp:1\n");
  // The entries are read back because the store sets their times itself, and the expected text has
  // to repeat them.
  auto logs = db::list_app_logs(db, 1);
  auto events = db::list_import_events(db, 1);
  // Taken after the inserts, so that the counts and the file size are those the report will find.
  auto stats = db::diagnostics_counts(db);
  ASSERT_TRUE(logs && events && stats);

  // Formatted twice. This pass fills in the platform and the byte count and puts a literal {} back
  // for the redaction state and the two paths, which `expected` fills in for each case.
  const std::string head = fmt::format(
      "Chiplore Diagnostics\n"
      "====================\n"
      "Generated: 2026-01-02T03:04:05+00:00\n"
      "App: Chiplore 0.2.2\n"
      "Redaction: {}\n"
      "Platform: {}\n"
      "App data dir: {}\n"
      "Database: {}\n"
      "Database bytes: {}\n"
      "Schema user_version: 5\n"
      "Counts: tournaments=0, hands=0, import_events=1, app_logs=1\n"
      "\n"
      "Configuration\n"
      "-------------\n",
      "{}", kPlatform, "{}", "{}", stats->bytes);
  auto expected = [&](bool redacted) {
    const std::string data_dir = redacted ? "[redacted local app data path]" : dir.path().string();
    const std::string db_path = redacted ? "[redacted local database path]" : (dir / "chiplore.sqlite3").string();
    std::string text = fmt::format(fmt::runtime(head), redacted ? "enabled" : "disabled", data_dir, db_path);
    // Free text gets the "path" placeholders from the Redactor, while the configuration lines
    // further down expect their own "directory" ones.
    const std::string hh = redacted ? "[redacted hand history path]" : "/home/ace/PokerStars/HH";
    const std::string name = redacted ? "[redacted player name]" : "ace";
    const std::string home = redacted ? "[redacted home path]" : "/home/ace";
    // Three line feeds follow the client context: its own, one that ends the text and one for the
    // blank line. The crash log's tail likewise keeps the line feed it begins with and gets one
    // more at its end.
    text += fmt::format(
        "Hero name: {}\n"
        "Hand history dir: {}\n"
        "Tournament summary dir: {}\n"
        "Watcher enabled: true\n"
        "Timezone/day boundary: America/New_York / 3\n"
        "Base currency: USD\n"
        "\n"
        "Client Context\n"
        "--------------\n"
        "from settings, ace\n\n\n"
        "Recent App Logs\n"
        "---------------\n"
        "[{}] error window-error: boom for {}\n"
        "  details: line1\\nline2 {}/x.txt\n"
        "\n"
        "Recent Import Events\n"
        "--------------------\n"
        "[{}] ok hand_history {}/HH1.txt: imported 3 hands\n"
        "\n"
        "Crash Log Tail\n"
        "--------------\n"
        "\n[2026-01-01T00:00:00+00:00] panic\nlocation: {}/src/x.cpp:7\nmessage: m\nbacktrace:\n"
        "   0: f\n             at {}/y.cpp:1\n\n",
        name, redacted ? "[redacted hand history directory]" : "/home/ace/PokerStars/HH",
        redacted ? "[redacted tournament summary directory]" : "/home/ace/PokerStars/TS", (*logs)[0].at, name, hh,
        (*events)[0].at, hh, home, data_dir);
    if (redacted) {
      // The template holds the context with the plain name, so the redacted form is patched in
      // afterwards.
      const std::string from = "from settings, ace";
      text.replace(text.find(from), from.size(), "from settings, [redacted player name]");
      // The name goes wherever it appears, also inside the report's own words.
      text.replace(text.find("backtrace:\n   0"), 9, "backtr[redacted player name]");
    }
    return text;
  };
  EXPECT_EQ(bundle("from settings, ace\n", true), expected(true));
  EXPECT_EQ(bundle("from settings, ace\n", false), expected(false));
}

TEST_F(DiagnosticsTest, EmptyListsNoContextAndTheNewestEntriesOnly) {
  // Without a context the section is left out altogether: the configuration is followed directly
  // by the logs. An empty context, tested below, still gets its heading.
  std::string text = bundle(std::nullopt, true);
  EXPECT_NE(text.find("Base currency: USD\n\nRecent App Logs\n---------------\n<none>\n\n"
                      "Recent Import Events\n--------------------\n<none>\n\nCrash Log Tail\n--------------\n<none>\n"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with("<none>\n"));
  EXPECT_NE(text.find("Hero name: \n"), std::string::npos);  // blank name: nothing to redact
  EXPECT_NE(text.find("Hand history dir: <not set>\n"), std::string::npos);
  EXPECT_NE(bundle("", true).find("\nClient Context\n--------------\n\n\nRecent App Logs\n"), std::string::npos);

  // More entries than the report shows, 30 events against 25 and 60 logs against 50, so both cuts
  // are exercised.
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(db::add_import_event(db, "k", fmt::format("p{}", i), "ok", "m"));
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(db::add_app_log(db, "info", "s", fmt::format("m{}", i), std::nullopt));
  text = bundle(std::nullopt, false);
  // Counts the entries of a section, each one line long. The body stops before the last entry's
  // line feed: 50 entries give one for the title, one for the dashes and 49 between entries, 51 in
  // all, and less 1 that is 50.
  auto lines_in = [&](std::string_view title, std::string_view next) {
    const std::string part = section(text, title);
    const std::string body = part.substr(0, part.find(fmt::format("\n\n{}", next)));
    return std::count(body.begin(), body.end(), '\n') - 1;  // less the dashes
  };
  EXPECT_EQ(lines_in("Recent App Logs", "Recent Import Events"), 50);
  EXPECT_EQ(lines_in("Recent Import Events", "Crash Log Tail"), 25);
  EXPECT_NE(text.find("] info s: m59\n"), std::string::npos);  // newest first
  // The 50 newest run from m59 down to m10, so m9 is among those dropped. The prefix and the line
  // feed keep m9 from matching m59.
  EXPECT_EQ(text.find("] info s: m9\n"), std::string::npos);
}

TEST_F(DiagnosticsTest, CrashLogTailIsTheLast16KiBFromTheFirstLineThatBeginsInThem) {
  const fs::path log = dir / "chiplore-crash.log";
  // Begins with a line feed, as each crash report does, and ends in a three-byte character, so
  // sizes here are bytes and not letters.
  const std::string report = "\n[2026-01-01T00:00:00+00:00] panic\nmessage: lost by Robert Hero \xE2\x82\xAC\n";
  // The last 16 KiB: a first line of "b"s, whole lines of "a"s, the report.
  std::string window;
  // The report has 68 bytes, so 16316 remain; 16316 / 64 is 254, and less 2 that makes 252 lines
  // of "a"s. The first line takes the other 188 bytes: 187 "b"s and a line feed. Holding two lines
  // back keeps that first line from being empty.
  const std::size_t lines = (kCrashTailBytes - report.size()) / 64 - 2;
  window += std::string(kCrashTailBytes - report.size() - 1 - 64 * lines, 'b') + '\n';
  for (std::size_t i = 0; i < lines; ++i) window += std::string(63, 'a') + '\n';
  window += report;
  ASSERT_EQ(window.size(), kCrashTailBytes);
  struct Case {
    std::string content;
    std::string tail;
  };
  const Case cases[] = {
      // Shorter than the window: all of it.
      {report, report},
      // The window begins a line: all of it.
      {"an older line\n" + window, window},
      // The window cuts a line: from the line feed that ends it.
      {"an older line " + window, window.substr(window.find('\n'))},
      // One line longer than the window: nothing of it.
      {std::string(100'000, 'x') + "no line feed", ""},
  };
  for (const Case& c : cases) {
    testkit::write_text(log, c.content);
    auto tail = crash_log_tail(log);
    ASSERT_TRUE(tail);
    // Compared with == inside EXPECT_TRUE, so a failure prints the sizes and not two texts of 16
    // KiB.
    EXPECT_TRUE(*tail == c.tail) << c.content.size() << ": " << tail->size() << " bytes, not " << c.tail.size();
  }

  // The window begins inside the player's name: no part of it shows.
  models::AppConfig config;
  config.hero_name = "Robert Hero";
  ASSERT_TRUE(db::save_config_row(db, config));
  // The filler is sized so that the window starts at the "t" of "Robert": 11 bytes of the report,
  // 16372 "c"s and a line feed make 16384. The fragment "t Hero" is not the full name, so
  // replacing names would miss it; it goes because the cut line is dropped.
  const std::size_t cut_at = report.find("t Hero");
  testkit::write_text(log, report + std::string(kCrashTailBytes - (report.size() - cut_at) - 1, 'c') + '\n');
  const std::string shown = section(bundle(std::nullopt, true), "Crash Log Tail");
  EXPECT_EQ(shown.find("Hero"), std::string::npos) << shown.substr(0, 60);
  // The empty line after the dashes is the line feed that ended the cut line, which the tail
  // keeps.
  EXPECT_TRUE(shown.starts_with("Crash Log Tail\n--------------\n\ncc")) << shown.substr(0, 60);

  testkit::write_text(log, " \n\t\n");
  EXPECT_TRUE(bundle(std::nullopt, true).ends_with("Crash Log Tail\n--------------\n<none>\n"));
  fs::remove(log);
  fs::create_directories(log);  // no regular file
  EXPECT_TRUE(bundle(std::nullopt, true).ends_with("<none>\n"));
}

// Limits this process's address space to what it uses now and `spare` more.
void leave_address_space(rlim_t spare) {
  // The first number in statm is the size of the whole address space in pages. Exit codes 2 and 3
  // tell a failed set-up from the 1 of a wrong report.
  long pages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) std::_Exit(2);
  std::fclose(statm);
  const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + spare;
  // The hard limit is lowered too, and an ordinary process cannot raise it again, so this belongs
  // only in a child process that is about to exit.
  const rlimit as{limit, limit};
  if (::setrlimit(RLIMIT_AS, &as) != 0) std::_Exit(3);
}

// Reading a crash log whole would need as much memory as it is long; this
// one is 3 GiB (sparse but for its last report), and the reading process
// has a quarter of a GiB to spare.
TEST_F(DiagnosticsTest, AHugeCrashLogIsReadFromItsEndOnly) {
  const fs::path log = dir / "chiplore-crash.log";
  const std::string last =
      "\n[2026-01-01T00:00:00+00:00] panic\nlocation: x.cpp:1\nmessage: the last one\nbacktrace:\n<no backtrace>\n";
  // The shift is done in off_t, because 3 << 30 does not fit a 32-bit int.
  const off_t size = off_t{3} << 30;
  {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // Only the report's bytes are written, placed to end exactly at 3 GiB. The gap before them
    // reads as NULs and takes up no memory or disk space to speak of.
    ASSERT_EQ(::pwrite(fd, last.data(), last.size(), size - static_cast<off_t>(last.size())),
              static_cast<ssize_t>(last.size()));
    ::close(fd);
  }
  // What comes before the report in the window is one cut line (of NULs).
  const std::string expected = "Crash Log Tail\n--------------\n" + last + "\n";
  // The "fast" style forks and goes straight on in the child, which therefore uses the database
  // and the log prepared above.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        leave_address_space(256u << 20);
        auto text = diagnostics_bundle(db, dir.path(), std::nullopt, false, "2026-01-02T03:04:05+00:00");
        std::_Exit(text && text->ends_with(expected) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Redaction, WhatIsReplaced) {
  models::AppConfig config;
  config.hero_name = "ace";
  config.hand_history_dir = "/home/ace/PokerStars/HH";
  config.tournament_summary_dir = "/home/ace/PokerStars/TS";
  const fs::path data = "/home/ace/.local/share/com.chiplore.app";
  // The folders nest: the data folder lies in the home folder and holds the database, and all of
  // them contain the name "ace". The cases thus show that the longest match wins.
  const Redactor redactor(config, data, data / "chiplore.sqlite3", "/home/ace", true);
  struct Case {
    const char* text;
    const char* redacted;
  };
  // A path may start after "=" and end at ";", so HOME=/home/ace; is replaced as the home folder.
  // In /home/acer the folder does not match, but the name, which needs no word boundary, still
  // does; that is also why "space" becomes "sp" and a placeholder.
  const Case cases[] = {
      // The name inside each known path: the whole path goes (mended order).
      {"/home/ace/PokerStars/HH/HH1.txt", "[redacted hand history path]/HH1.txt"},
      {"/home/ace/PokerStars/TS/TS1.txt", "[redacted tournament summary path]/TS1.txt"},
      {"/home/ace/.local/share/com.chiplore.app/chiplore-crash.log", "[redacted local app data path]/chiplore-crash.log"},
      {"/home/ace/.local/share/com.chiplore.app/chiplore.sqlite3 busy", "[redacted local database path] busy"},
      {"at /home/ace/src/chiplore/x.cpp:1", "at [redacted home path]/src/chiplore/x.cpp:1"},
      {"HOME=/home/ace; /home/acer/x", "HOME=[redacted home path]; /home/[redacted player name]r/x"},
      {"ace, aces, Ace, space", "[redacted player name], [redacted player name]s, Ace, sp[redacted player name]"},
      {"nothing here", "nothing here"},
  };
  for (const Case& c : cases) EXPECT_EQ(redactor.apply(c.text), c.redacted) << c.text;

  // A placeholder is never replaced again, whatever the name.
  config.hero_name = "red";
  // "red" occurs in the word "redacted" of both placeholders, so a second pass over the output
  // would damage them.
  EXPECT_EQ(Redactor(config, data, data / "x", std::nullopt, true).apply("red /home/ace/PokerStars/HH"),
            "[redacted player name] [redacted hand history path]");

  // Stored spelling and its forward-slash spelling; letter case counts.
  config.hero_name = "Ace";
  // One stored folder has to be found in two spellings, with backslashes and with forward slashes.
  // The lower-case path stays, since matching is exact.
  config.hand_history_dir = R"(C:\PS\HH)";
  config.tournament_summary_dir = std::nullopt;
  const Redactor windows(config, data, data / "x", std::nullopt, true);
  EXPECT_EQ(windows.apply(R"(C:\PS\HH\a.txt C:/PS/HH/b.txt c:\ps\hh\c.txt Aces)"),
            R"([redacted hand history path]\a.txt [redacted hand history path]/b.txt c:\ps\hh\c.txt )"
            "[redacted player name]s");
  // With redaction off the text comes back as it was, although the name, the folder and the home
  // folder all occur in it.
  EXPECT_EQ(Redactor(config, data, data / "x", "/home/ace", false).apply("Ace C:/PS/HH /home/ace"),
            "Ace C:/PS/HH /home/ace");
  // A blank name must not be searched for, or runs of spaces in the text would be replaced.
  config.hero_name = "  ";
  EXPECT_EQ(Redactor(config, data, data / "x", std::nullopt, true).apply("   x  "), "   x  ");
}

TEST_F(DiagnosticsTest, NoPartOfTheNameOrOfALocalPathShows) {
  struct Case {
    const char* hero;
    const char* hand_history_dir;
    const char* home;
    const char* text;
    const char* redacted;
  };
  // In "/data/HHero" the folder covers the first 8 characters and the name starts at the 7th, so
  // both placeholders appear side by side. In "/data/eroHH" the folder does not occur at all, and
  // the "H" after the name remains.
  const Case cases[] = {
      // The name overlaps the end of the folder: neither shows in part.
      {"HHero", "/data/HH", nullptr, "/data/HHero/HH1.txt",
       "[redacted hand history path][redacted player name]/HH1.txt"},
      {"HHero", "/data/HH", nullptr, "/data/HH/HHero.txt HHero",
       "[redacted hand history path]/[redacted player name].txt [redacted player name]"},
      {"eroH", "/data/HH", nullptr, "/data/eroHH/x", "/data/[redacted player name]H/x"},
      // The home folder only as a whole path prefix.
      {"Zed", nullptr, "/home/ace", "/home/ace /home/ace/x x=/home/ace;", 
       "[redacted home path] [redacted home path]/x x=[redacted home path];"},
      {"Zed", nullptr, "/home/ace", "/mnt/home/ace/x /home/acer //home/ace", "/mnt/home/ace/x /home/acer //home/ace"},
      {"Zed", nullptr, "/root", "/tmp/run/root/TS /root/TS", "/tmp/run/root/TS [redacted home path]/TS"},
  };
  for (const Case& c : cases) {
    // A new configuration for each case, so no folder carries over from the one before.
    models::AppConfig config;
    config.hero_name = c.hero;
    if (c.hand_history_dir) config.hand_history_dir = c.hand_history_dir;
    // Occurs in none of the texts, so only the name, the hand history folder and the home folder
    // can match.
    const fs::path data = "/var/chiplore";
    // A null home becomes an absent one; building a std::string from a null pointer is undefined.
    const std::optional<std::string> home = c.home ? std::optional<std::string>(c.home) : std::nullopt;
    EXPECT_EQ(Redactor(config, data, data / "chiplore.sqlite3", home, true).apply(c.text), c.redacted) << c.text;
  }

  // A crash log that cannot be read: the reason is this read's, and no
  // folder of the user is named.
  fs::create_symlink("/proc/self/mem", dir / "chiplore-crash.log");  // reading from offset 0 fails
  // Uses the overload that takes no time: the call is expected to fail, so there is no text to
  // compare.
  auto report = diagnostics_bundle(db, dir.path(), std::nullopt, true);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().message(), "failed to read the crash log chiplore-crash.log: Input/output error");
}

TEST(Redaction, DisplayOrNotSet) {
  EXPECT_EQ(display_or_not_set(std::nullopt, true, "[p]"), "<not set>");
  // Blank counts as not set even with redaction off.
  EXPECT_EQ(display_or_not_set(" \t", false, "[p]"), "<not set>");
  EXPECT_EQ(display_or_not_set(" /x ", true, "[p]"), "[p]");
  // A value that is shown keeps its surrounding spaces; trimming only decides whether it is blank.
  EXPECT_EQ(display_or_not_set(" /x ", false, "[p]"), " /x ");
}

}  // namespace
}  // namespace chiplore::app
