// Start-up on a temporary data folder: what a first start creates, and how
// each failing step ends the program.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "app/application.hpp"
#include "db/config_store.hpp"
#include "db/database.hpp"
#include "db/sqlite.hpp"
#include "support/app_fixture.hpp"

namespace chiplore::app {
namespace {

namespace fs = std::filesystem;
using testing::CallLog;

// Reads in binary so that two results can be compared byte for byte. A file that does not exist
// gives an empty string rather than an error, so a missing crash log shows up as a failed search
// for its text.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test a temporary data home of its own. The sink belongs to the fixture, so it
// outlives each Application that a test body builds on it.
class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // In the fast style the child is forked at the death statement itself, so it inherits what
    // setup() has already installed in this process, the crash log hook included. The threadsafe
    // style would run the test again from its start.
    GTEST_FLAG_SET(death_test_style, "fast");
    ::setenv("XDG_DATA_HOME", root.path().c_str(), 1);
  }
  fs::path data_dir() const { return root / "com.chiplore.app"; }

  testkit::TempDir root;
  CallLog sink;
};

// Only for commands that reply before invoke returns: the callback writes to a local of this
// function. With no reply by then the result is a failure with the body "<later>", so a check for
// ok fails instead of waiting.
CommandReply call(Application& app, std::string_view name, std::string_view args = "{}") {
  std::optional<CommandReply> out;
  app.invoke(name, args, [&](CommandReply r) { out = std::move(r); });
  return out.value_or(CommandReply{false, "<later>"});
}

TEST(AppDataDir, FromTheEnvironment) {
  struct Case {
    const char* xdg;
    const char* home;
    std::optional<std::string> expected;
  };
  // XDG_DATA_HOME counts only when it is an absolute path; unset, relative and empty values all
  // fall back to HOME. HOME has to be absolute too: with "relative" and "also-relative" nothing is
  // left to use, and the answer is an error, not a path under the working directory.
  const Case cases[] = {
      {"/data", "/home/ace", "/data/com.chiplore.app"},
      {nullptr, "/home/ace", "/home/ace/.local/share/com.chiplore.app"},
      {"relative/data", "/home/ace", "/home/ace/.local/share/com.chiplore.app"},
      {"", "/home/ace", "/home/ace/.local/share/com.chiplore.app"},
      {"relative", "also-relative", std::nullopt},
      {nullptr, nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    // A null in the table means the variable is absent, so it has to be unset: setenv takes no
    // null value, and the previous row's value would otherwise stay. The last row leaves both
    // variables unset for whatever runs later in this process.
    c.xdg ? ::setenv("XDG_DATA_HOME", c.xdg, 1) : ::unsetenv("XDG_DATA_HOME");
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    auto dir = app_data_dir();
    if (c.expected) {
      ASSERT_TRUE(dir) << dir.error().message();
      EXPECT_EQ(dir->string(), *c.expected);
    } else {
      ASSERT_FALSE(dir);
      EXPECT_EQ(dir.error().message(), "unknown path");
    }
  }
}

// One program per data folder: the lock is free again once its holder is
// dropped or its process is killed, and a program the holder starts does
// not keep it.
TEST(DataDirLock, OneHolderAtATime) {
  testkit::TempDir root;
  const fs::path dir = root / "deeper" / "com.chiplore.app";
  auto first = lock_data_dir(dir);  // makes the folder
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_TRUE(first->held());
  EXPECT_TRUE(fs::is_regular_file(dir / "chiplore.lock"));
  auto second = lock_data_dir(dir);
  ASSERT_TRUE(second);
  // There are three outcomes to tell apart: held, in use by someone else, and failed. A folder in
  // use is a successful result whose held() is false, even when the holder is in this same
  // process.
  EXPECT_FALSE(second->held());
  *first = DataDirLock();
  auto third = lock_data_dir(dir);
  ASSERT_TRUE(third);
  EXPECT_TRUE(third->held());
  *third = DataDirLock();

  // A process that holds it and is killed, and one that holds it and then
  // runs another program in its place.
  for (const bool exec_after : {false, true}) {
    int ready[2];
    // Close-on-exec lets the pipe report both rounds. A successful exec closes the child's write
    // end, and the parent then reads end of file, provided it has closed its own copy of that end
    // first.
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto held = lock_data_dir(dir);
      // The child is a copy of the whole test program, so it leaves through _exit: returning or
      // calling exit would run the remaining tests or the exit handlers a second time.
      if (!held || !held->held()) ::_exit(1);
      // execl returns only when it fails. The child would then go on to write its byte, and the
      // parent, which expects 0 bytes in this round, would report it.
      if (exec_after) ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
      (void)!::write(ready[1], "x", 1);
      // Keeps the lock held until the parent's SIGKILL, so that nothing in the child gets to
      // release it in an orderly way. pause returns after a handled signal, hence the loop.
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    // One byte once it holds the lock; or the end of the pipe once it has
    // started the other program.
    EXPECT_EQ(::read(ready[0], &c, 1), exec_after ? 0 : 1);
    ::close(ready[0]);
    auto while_alive = lock_data_dir(dir);
    ASSERT_TRUE(while_alive);
    // While the paused child lives, the lock is refused. In the exec round it is granted although
    // the process with the same id still runs, because the program it became no longer has the
    // lock.
    EXPECT_EQ(while_alive->held(), exec_after);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    *while_alive = DataDirLock();
    // Two steps must come before this. waitpid makes sure the killed process has really ended, and
    // dropping while_alive frees the lock this test took itself in the exec round, which would
    // otherwise refuse this attempt.
    auto after = lock_data_dir(dir);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->held());
  }

  // A folder that cannot be made is not a folder someone else has.
  testkit::write_text(root / "a-file", "");
  auto blocked = lock_data_dir(root / "a-file" / "com.chiplore.app");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().message(), "Not a directory");
}

TEST(Identity, TheProgramCarriesThePackageVersion) { EXPECT_EQ(kVersion, CHIPLORE_PACKAGE_VERSION); }

TEST_F(SetupTest, FirstStartCreatesTheFolderAndTheDatabase) {
  Application app(sink);
  // Commands outside the span from setup() to shutdown() are answered with an error, not left
  // without a reply; the same text is expected again after the shutdown below.
  EXPECT_EQ(call(app, "get_config").body, "the application is not running");
  app.warm_up();  // nothing to read yet
  ASSERT_TRUE(app.setup());
  EXPECT_TRUE(fs::is_regular_file(data_dir() / "chiplore.sqlite3"));
  EXPECT_FALSE(fs::exists(data_dir() / "chiplore-crash.log"));
  const CommandReply config = call(app, "get_config");
  ASSERT_TRUE(config.ok) << config.body;
  EXPECT_TRUE(config.body.starts_with(R"({"heroName":"","handHistoryDir":null,)")) << config.body;
  // Command names are matched with their case.
  EXPECT_EQ(call(app, "get_Config").body, "Command get_Config not found");
  app.shutdown();
  EXPECT_EQ(call(app, "get_config").body, "the application is not running");
  EXPECT_TRUE(sink.lines().empty());
}

TEST_F(SetupTest, ALaterStartOpensWhatIsThereAndAddsNothing) {
  // Paths are relative to the data folder and include those in subfolders. A set makes the
  // comparison independent of the order in which the directory is read, which is unspecified.
  auto listing = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(data_dir())) {
      names.insert(entry.path().lexically_relative(data_dir()).string());
    }
    return names;
  };
  { Application first(sink); ASSERT_TRUE(first.setup()); }
  // Both listings are taken while no Application exists, so files that are there only while the
  // database is open do not count as a difference.
  const auto before = listing();
  // What copies ended by a kill left: removed at the next start.
  fs::create_directories(data_dir() / "backups");
  testkit::write_text(data_dir() / ".chiplore.sqlite3.partial-00000000deadbeef", "half a restore");
  testkit::write_text(data_dir() / "backups" / ".chiplore-manual-20250101-000000.sqlite3.partial-00000000deadbeef",
                      "half a backup");
  // Has the name of a finished backup but no content. It has to go as well: the comparison below
  // forgives the folder "backups", not an entry inside it.
  testkit::write_text(data_dir() / "backups" / "chiplore-manual-20250101-000000.sqlite3", "");
  { Application second(sink); ASSERT_TRUE(second.setup()); }
  auto after = listing();
  if (!before.contains("backups")) after.erase("backups");  // the folder made for the planted files
  EXPECT_EQ(after, before);
  EXPECT_TRUE(before.contains("chiplore.sqlite3"));
}

TEST_F(SetupTest, AWatcherThatCannotStartDoesNotStopTheProgram) {
  fs::create_directories(data_dir());
  testkit::write_text(root / "file", "x");
  {
    // The inner block closes this connection before the application opens the same file.
    auto db = testkit::open_test_database(data_dir());
    models::AppConfig config;
    config.hero_name = "Hero";
    config.hand_history_dir = (root / "file").string();  // exists, but is no folder
    ASSERT_TRUE(db::save_config_row(db, config));
  }
  Application app(sink);
  ASSERT_TRUE(app.setup());
  app.warm_up();  // reads ahead, changes nothing the page is answered
  const CommandReply dashboard = call(app, "get_dashboard");
  ASSERT_TRUE(dashboard.ok);
  // The failure reaches the page as an import event, since setup() itself reports success.
  EXPECT_NE(dashboard.body.find(R"("kind":"watcher","path":"<watcher>","status":"error","message":"watcher not started: )"),
            std::string::npos)
      << dashboard.body;
}

TEST_F(SetupTest, AWatcherSwitchedOffStartsNothingEvenWithFolders) {
  fs::create_directories(root / "hh");
  {
    fs::create_directories(data_dir());
    auto db = testkit::open_test_database(data_dir());
    models::AppConfig config;
    config.hero_name = "Hero";
    config.hand_history_dir = (root / "hh").string();
    config.watcher_enabled = false;
    ASSERT_TRUE(db::save_config_row(db, config));
  }
  Application app(sink);
  ASSERT_TRUE(app.setup());
  const CommandReply dashboard = call(app, "get_dashboard");
  ASSERT_TRUE(dashboard.ok);
  EXPECT_EQ(dashboard.body.find(R"("kind":"watcher")"), std::string::npos) << dashboard.body;
  // Switched on, the folder is watched from the next save.
  std::optional<CommandReply> saved;
  std::mutex m;
  std::condition_variable cv;
  app.invoke("save_config",
             fmt::format(R"({{"config": {{"heroName": "Hero", "handHistoryDir": "{}", "watcherEnabled": true}}}})",
                         (root / "hh").string()),
             [&](CommandReply r) {
               // The reply may come on another thread, so the mutex guards saved. Notifying while
               // it is held means the waiting test cannot go on, and destroy cv, before the
               // notification is done.
               std::lock_guard lock(m);
               saved = std::move(r);
               cv.notify_all();
             });
  // Locked only once invoke has returned: a reply given inside invoke would otherwise lock m twice
  // on one thread. Such an early reply is not lost, as the wait checks saved before it sleeps.
  std::unique_lock lock(m);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return saved.has_value(); }));
  EXPECT_TRUE(saved->ok) << saved->body;
  lock.unlock();
  EXPECT_NE(call(app, "get_dashboard").body.find(R"("kind":"watcher","path":")" + (root / "hh").string() +
                                                  R"(","status":"ok","message":"watching directory")"),
            std::string::npos);
}

TEST_F(SetupTest, ADatabaseThatCannotBeOpenedEndsTheProgramThroughTheCrashLog) {
  fs::create_directories(data_dir() / "chiplore.sqlite3");  // a folder where the file should be
  Application app(sink);
  auto done = app.setup();
  ASSERT_FALSE(done);
  const std::string prefix = "Failed to setup app: error encountered during setup hook: ";
  EXPECT_TRUE(done.error().message().starts_with(prefix)) << done.error().message();
  // The message must go on after the prefix, so that the cause is named too.
  EXPECT_GT(done.error().message().size(), prefix.size());
  // Nothing on standard error: the hook is installed by then.
  EXPECT_EXIT(fatal(done.error().message()), ::testing::ExitedWithCode(101), "^$");
  // The log was written by the child process of the death test; the parent finds it on disk.
  const std::string log = read_file(data_dir() / "chiplore-crash.log");
  EXPECT_NE(log.find("\nmessage: " + done.error().message() + "\nbacktrace:\n"), std::string::npos) << log;
}

TEST_F(SetupTest, ADatabaseItCannotUseIsNamedWithItsNewestUsableBackupAndLeftAsItWas) {
  // A database of this program, as a backup holds one.
  const fs::path seed = root / "seed.sqlite3";
  { ASSERT_TRUE(db::open_database(seed)); }
  enum class Kind { ours, empty, text };
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, Kind>> backups;  // oldest first
    std::optional<std::string> named;
  };
  const std::string partial = ".chiplore-manual-20260101-000000.sqlite3.partial-00000000deadbeef";
  // The newest usable backup goes by modification time, not by the date in its name. In the first
  // case the files are dated 47, 46, 45, 44 and 43 hours ago in list order. The last is text, the
  // fourth has a partial name although its content is good, and the third is empty, so the second
  // is named, although its name says 2024 and the first one's says 2025.
  const Case cases[] = {
      {"with backups",
       {{"chiplore-manual-20250101-000000.sqlite3", Kind::ours},
        {"chiplore-pre-restore-20240101-000000.sqlite3", Kind::ours},
        {"chiplore-manual-20260101-000000.sqlite3", Kind::empty},  // what an interrupted copy left
        {partial, Kind::ours},
        {"chiplore-manual-20260101-000001.sqlite3", Kind::text}},
       "chiplore-pre-restore-20240101-000000.sqlite3"},
      {"only unusable ones", {{"chiplore-manual-20260101-000000.sqlite3", Kind::empty}, {"notes.txt", Kind::text}}, {}},
      {"without backups", {}, {}},
  };
  for (const Case& c : cases) {
    fs::remove_all(data_dir());
    fs::create_directories(data_dir() / "backups");
    const fs::path db = data_dir() / "chiplore.sqlite3";
    {
      // Another program's file under our name, with tables of ours in name only.
      auto conn = db::Connection::open(db.string());
      ASSERT_TRUE(conn);
      // The table names match but the columns do not, so a check of names alone would take this
      // file for a usable database.
      ASSERT_TRUE(conn->execute_batch("CREATE TABLE hands (x); CREATE TABLE tournaments (y); INSERT INTO hands VALUES (1);"));
    }
    auto when = fs::file_time_type::clock::now() - std::chrono::hours(48);
    std::vector<std::string> bytes;
    for (const auto& [name, kind] : c.backups) {
      const fs::path file = data_dir() / "backups" / name;
      if (kind == Kind::ours) fs::copy_file(seed, file);
      if (kind != Kind::ours) testkit::write_text(file, kind == Kind::text ? "copy " + name : "");
      // Each file is set one hour later than the one before. Starting 48 hours back keeps all the
      // times in the past and makes the order independent of how fast the files were written.
      fs::last_write_time(file, when += std::chrono::hours(1));
      bytes.push_back(read_file(file));
    }
    // Read after the connection above has closed, so the bytes are the settled content that the
    // failed start must leave alone.
    const std::string db_bytes = read_file(db);

    Application app(sink);
    auto done = app.setup();
    ASSERT_FALSE(done) << c.name;
    std::string named = "(database file: " + db.string();
    if (c.named) named += "; newest backup: " + (data_dir() / "backups" / *c.named).string();
    named += ")";
    EXPECT_TRUE(done.error().message().ends_with(named)) << done.error().message();
    EXPECT_EQ(read_file(db), db_bytes) << c.name;
    // A -wal file beside the database would show that the refused start had begun to write to it.
    EXPECT_FALSE(fs::exists(db.string() + "-wal")) << c.name;
    for (std::size_t i = 0; i < c.backups.size(); ++i) {
      EXPECT_EQ(read_file(data_dir() / "backups" / c.backups[i].first), bytes[i]) << c.backups[i].first;
    }
    // The count also shows that a start that fails here removes nothing: the partial and the empty
    // copies, which a successful start clears away, are still there.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(data_dir() / "backups")) ++files;
    EXPECT_EQ(files, c.backups.size()) << c.name;  // read without writing beside them
  }
}

TEST_F(SetupTest, AFolderThatCannotBeCreatedGoesToStandardErrorOnly) {
  // The ending runs in a process of its own that runs this test alone, so no
  // crash log of an earlier test's start is set there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A plain file stands where the data home should be, so the folder cannot be made and there is
  // no place for a crash log. The message can then only go to standard error, where the pattern
  // below looks for it.
  testkit::write_text(root / "plain-file", "x");
  ::setenv("XDG_DATA_HOME", (root / "plain-file").c_str(), 1);
  Application app(sink);
  auto done = app.setup();
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().message().starts_with("Failed to setup app: error encountered during setup hook: "))
      << done.error().message();
  EXPECT_EXIT(fatal(done.error().message()), ::testing::ExitedWithCode(101), "Failed to setup app: error encountered");
  EXPECT_FALSE(fs::exists(root / "plain-file" / "com.chiplore.app" / "chiplore-crash.log"));

  ::setenv("XDG_DATA_HOME", "relative", 1);
  ::unsetenv("HOME");
  Application nowhere(sink);
  // With a relative XDG_DATA_HOME and no HOME there is no data folder to try at all; the error
  // from app_data_dir comes back behind the same prefix.
  auto unknown = nowhere.setup();
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "Failed to setup app: error encountered during setup hook: unknown path");
}

}  // namespace
}  // namespace chiplore::app
