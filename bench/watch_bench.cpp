// Runs the real directory watcher on a temporary database and folder, writes
// generated hand-history files into the folder in one burst and waits until
// every hand is stored; then imports the same files with the manual import
// for comparison; then writes the burst again, restarting the watcher in the
// middle of it, and counts the files that were never stored; last, takes
// the watched folder away and brings it back (deleted and made again; a file
// system mounted over it where this process may mount), drops a file 1.5 s
// later and times how long it takes to be stored. Then the returns and the
// shares: a folder moved away, given new files meanwhile and moved back
// (how long until what is new is stored, and how many of the files it held
// before come back: none should); where this process may mount FUSE, a
// hand-history folder on a share that stops answering (how long a summary
// dropped into the other folder takes to be stored, a restart and a stop
// take), and the look at a share of 2,000 files, each stat about 2 ms slow,
// mounted over the watched folder (how long it takes, and the worst wait
// for the configuration meanwhile: what get_config waits).
//
// watch_bench --files N [--chunked] [--hands-per-file M] [--seed S] [--return-files K]
//
// --chunked writes each file in 4 KiB appends, as the poker client does;
// --return-files sets the size of the large folder that returns (50,000).
#include <malloc.h>
#include <stdlib.h>
#include <sys/mount.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "db/config_store.hpp"
#include "db/import_log.hpp"
#include "db/database.hpp"
#include "ingest/import_run.hpp"
#include "support/history_generator.hpp"
#include "test_share.hpp"
#include "watcher/folder_list.hpp"
#include "watcher/watcher.hpp"

using namespace chiplore;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t kChunk = 4096;
constexpr auto kPoll = 20ms;
// How long the counts may stand still before the run is taken as finished.
constexpr auto kQuiet = 10s;

struct Options {
  long files = 0;
  long hands_per_file = 20;
  bool chunked = false;
  long seed = 1;
  long return_files = 50000;
};

struct SourceFile {
  std::string name;
  std::string text;
};

class NullSink : public ingest::EventSink {
 public:
  Result<void> emit(std::string_view, std::string_view) override { return {}; }
};

bool parse_long(std::string_view text, long& out) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && out > 0;
}

int usage() {
  std::fprintf(stderr, "usage: watch_bench --files N [--chunked] [--hands-per-file M] [--seed S] [--return-files K]\n");
  return 2;
}

std::vector<SourceFile> read_folder(const fs::path& dir) {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(dir)) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<SourceFile> out;
  for (const fs::path& p : paths) {
    std::ifstream in(p, std::ios::binary);
    out.push_back({p.filename().string(), std::string(std::istreambuf_iterator<char>(in), {})});
  }
  return out;
}

void write_file(const fs::path& path, const std::string& text, bool chunked) {
  if (!chunked) {
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (f == nullptr) return;
  for (std::size_t at = 0; at < text.size(); at += kChunk) {
    std::fwrite(text.data() + at, 1, std::min(kChunk, text.size() - at), f);
    std::fflush(f);  // one write per chunk, as a client appending a hand at a time
  }
  std::fclose(f);
}

std::int64_t query_count(const db::Database& db, std::string_view sql) {
  auto guard = db::lock_connection(db);
  if (!guard) return -1;
  auto n = guard->query_value<std::int64_t>(sql);
  return n && *n ? **n : -1;
}

std::int64_t stored_hands(const db::Database& db) {
  return query_count(db, "SELECT hands_count FROM lifetime_stats WHERE id = 1");
}

std::int64_t files_stored_whole(const db::Database& db) {
  return query_count(db, "SELECT COUNT(*) FROM file_imports WHERE status = 'ok'");
}

// A new database in `dir` and the watcher running on the folders.
struct Watching {
  db::Database db;
  models::AppConfig config;
  std::shared_ptr<NullSink> sink = std::make_shared<NullSink>();
  std::unique_ptr<watcher::WatchManager> manager = std::make_unique<watcher::WatchManager>();
};

Result<Watching> start_watching(const fs::path& dir, const fs::path& hh, const std::optional<fs::path>& ts) {
  auto db = db::open_database(dir / "chiplore.sqlite3");
  if (!db) return std::unexpected(std::move(db.error()));
  Watching w{std::move(*db), models::default_app_config()};
  w.config.hero_name = "BenchHero";
  w.config.hand_history_dir = hh.string();
  if (ts) w.config.tournament_summary_dir = ts->string();
  w.config.watcher_enabled = true;
  if (auto started = watcher::start_watcher(*w.manager, w.db, w.config, w.sink); !started) {
    return std::unexpected(std::move(started.error()));
  }
  return w;
}

struct BurstResult {
  double seconds = 0;
  std::int64_t hands = 0;
  std::int64_t files_ok = 0;
  bool complete = false;
};

// One burst into a fresh folder and database, with the watcher running; with
// `restart_midway` a second start (as save_config makes) runs on another
// thread once half of the files are written.
Result<BurstResult> run_burst(const fs::path& dir, const std::vector<SourceFile>& files, long expected_hands,
                              bool chunked, bool restart_midway) {
  const fs::path hh = dir / "hand-histories", ts = dir / "tournament-summaries";
  fs::create_directories(hh);
  fs::create_directories(ts);
  auto watching = start_watching(dir, hh, ts);
  if (!watching) return std::unexpected(std::move(watching.error()));
  const db::Database& db = watching->db;
  const models::AppConfig& config = watching->config;
  const auto& sink = watching->sink;
  watcher::WatchManager& manager = *watching->manager;

  std::atomic<std::size_t> written{0};
  std::optional<Error> restart_error;
  std::thread restarter;
  if (restart_midway) {
    restarter = std::thread([&] {
      while (written.load() < files.size() / 2) std::this_thread::sleep_for(1ms);
      if (auto again = watcher::start_watcher(manager, db, config, sink); !again) restart_error = again.error();
    });
  }

  const auto start = Clock::now();
  for (const SourceFile& f : files) {
    write_file(hh / f.name, f.text, chunked);
    written.fetch_add(1);
  }
  if (restarter.joinable()) restarter.join();
  if (restart_error) return std::unexpected(std::move(*restart_error));

  BurstResult result;
  auto last_change = Clock::now();
  std::int64_t last_seen = -1;
  while (true) {
    result.hands = stored_hands(db);
    if (result.hands >= expected_hands) {
      result.complete = true;
      break;
    }
    if (result.hands != last_seen) {
      last_seen = result.hands;
      last_change = Clock::now();
    } else if (Clock::now() - last_change > kQuiet) {
      break;
    }
    std::this_thread::sleep_for(kPoll);
  }
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (result.complete) {
    // A file read while still being written is stored again when its last
    // change arrives; wait for its ledger row to say so.
    const auto settle_start = Clock::now();
    while (files_stored_whole(db) < static_cast<std::int64_t>(files.size()) &&
           Clock::now() - settle_start < kQuiet) {
      std::this_thread::sleep_for(kPoll);
    }
  }
  result.files_ok = files_stored_whole(db);
  watcher::stop_watcher(manager);
  return result;
}

// The manual import of the same files, as import_bench runs it.
Result<double> run_import(const fs::path& dir, const fs::path& hh) {
  const fs::path ts = dir / "empty-summaries";
  fs::create_directories(ts);
  auto db = db::open_database(dir / "chiplore.sqlite3");
  if (!db) return std::unexpected(std::move(db.error()));
  models::AppConfig config = models::default_app_config();
  config.hero_name = "BenchHero";
  config.hand_history_dir = hh.string();
  config.tournament_summary_dir = ts.string();
  config.watcher_enabled = false;
  if (auto saved = db::save_config_row(*db, config); !saved) return std::unexpected(std::move(saved.error()));
  ingest::ImportState state = ingest::new_import_state();
  const auto start = Clock::now();
  auto estimate = ingest::start_import(state, *db, std::make_shared<NullSink>(), models::ImportOptions{"all", {}, {}, {}});
  if (!estimate) return std::unexpected(std::move(estimate.error()));
  state.worker->join();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// How a watched folder is taken away and brought back.
enum class FolderBack { Recreated, MountedOver };

// Milliseconds from a file dropped 1.5 s after the folder came back until its
// hand is stored; none when it cannot be arranged here or is never stored.
Result<std::optional<double>> run_folder_back(const fs::path& dir, const SourceFile& file, FolderBack how) {
  const fs::path hh = dir / "hand-histories";
  fs::create_directories(hh);
  auto watching = start_watching(dir, hh, std::nullopt);
  if (!watching) return std::unexpected(std::move(watching.error()));
  bool mounted = false;
  if (how == FolderBack::Recreated) {
    fs::remove_all(hh);
    fs::create_directory(hh);
  } else {
    mounted = ::mount("tmpfs", hh.c_str(), "tmpfs", 0, "size=64m") == 0;
    if (!mounted) return std::optional<double>{};
  }
  std::this_thread::sleep_for(1500ms);
  const auto start = Clock::now();
  write_file(hh / file.name, file.text, false);
  std::optional<double> ms;
  while (Clock::now() - start < 30s) {
    if (stored_hands(watching->db) > 0) {
      ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      break;
    }
    std::this_thread::sleep_for(kPoll);
  }
  watcher::stop_watcher(*watching->manager);
  if (mounted) ::umount2(hh.c_str(), MNT_DETACH);
  return ms;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool wait_until(const std::function<bool()>& done, std::chrono::seconds within = 60s) {
  const auto until = Clock::now() + within;
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The watcher's events of this status that name the folder.
std::int64_t folder_events(const db::Database& db, const fs::path& folder, std::string_view status = "ok") {
  auto guard = db::lock_connection(db);
  if (!guard) return -1;
  auto stmt = guard->cached("SELECT COUNT(*) FROM import_events WHERE kind = 'watcher' AND status = ?2 AND path = ?1");
  if (!stmt || !(*stmt)->bind_all(folder.string(), status)) return -1;
  auto row = (*stmt)->step();
  return row && *row ? (*stmt)->column<std::int64_t>(0).value_or(-1) : -1;
}

// A folder holding `files` (stored before) moved away; `files` new ones
// written meanwhile; moved back. Prints the time from the move back until
// the new ones are stored, and how many of the old ones came back.
Result<bool> run_return(const fs::path& dir, const std::vector<SourceFile>& files) {
  const fs::path hh = dir / "hand-histories", aside = dir / "aside";
  fs::create_directories(hh);
  const std::size_t half = files.size() / 2;
  // Half the files are there before, never imported (as if left out of a
  // date-range import).
  for (std::size_t i = 0; i < half; ++i) write_file(hh / files[i].name, files[i].text, false);
  auto watching = start_watching(dir, hh, std::nullopt);
  if (!watching) return std::unexpected(std::move(watching.error()));
  std::this_thread::sleep_for(300ms);  // the watcher reads what the folder holds
  fs::rename(hh, aside);
  if (!wait_until([&] { return folder_events(watching->db, hh, "error") >= 1; })) {
    return fail("the folder moved away was never noticed");
  }
  for (std::size_t i = half; i < files.size(); ++i) write_file(aside / files[i].name, files[i].text, false);
  const auto back = Clock::now();
  fs::rename(aside, hh);
  const auto expected = static_cast<std::int64_t>(files.size() - half);
  const bool stored = wait_until([&] { return files_stored_whole(watching->db) >= expected; });
  const double ms = ms_since(back);
  std::this_thread::sleep_for(1s);
  const std::int64_t old_back = files_stored_whole(watching->db) - expected;
  watcher::stop_watcher(*watching->manager);
  if (!stored) return fail("the new files of the folder that returned were never stored");
  std::printf("return_new_files=%lld return_store_ms=%.0f return_old_files_back=%lld\n",
              static_cast<long long>(expected), ms, static_cast<long long>(old_back));
  return old_back == 0;
}

// Loads the configuration every 2 ms on a thread of its own, as get_config
// does, and keeps the longest wait, until finish().
class ConfigWaits {
 public:
  explicit ConfigWaits(const db::Database& db)
      : thread_([this, &db] {
          while (sampling_) {
            const auto t = Clock::now();
            (void)db::load_config(db);
            worst_ = std::max(worst_.load(), ms_since(t));
            std::this_thread::sleep_for(2ms);
          }
        }) {}
  ConfigWaits(const ConfigWaits&) = delete;
  ConfigWaits& operator=(const ConfigWaits&) = delete;
  ~ConfigWaits() { finish(); }

  // Milliseconds of the longest wait.
  double finish() {
    sampling_ = false;
    if (thread_.joinable()) thread_.join();
    return worst_;
  }

 private:
  std::atomic<bool> sampling_{true};
  std::atomic<double> worst_{0};
  std::thread thread_;
};

// A folder of `count` files, held by the watcher, moved away and back with
// one new file: the memory of the list of what it holds, how long until the
// new file is stored, and the worst wait for the configuration meanwhile.
Result<bool> run_large_return(const fs::path& dir, const SourceFile& file, long count) {
  const fs::path hh = dir / "hand-histories", aside = dir / "aside";
  for (long i = 0; i < count; ++i) {
    const fs::path day = hh / fmt::format("day{:03}", i % 200);
    if (i < 200) fs::create_directories(day);
    write_file(day / fmt::format("HH{:06} {}", i, file.name), "x", false);
  }
  const std::size_t heap_before = ::mallinfo2().uordblks;
  const auto read_start = Clock::now();
  const watcher::FolderList list = watcher::FolderList::read(hh);
  const double read_ms = ms_since(read_start);
  const double list_mb = static_cast<double>(::mallinfo2().uordblks - heap_before) / (1 << 20);

  auto watching = start_watching(dir, hh, std::nullopt);
  if (!watching) return std::unexpected(std::move(watching.error()));
  std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(read_ms * 3) + 300));  // it reads them too
  fs::rename(hh, aside);
  if (!wait_until([&] { return folder_events(watching->db, hh, "error") >= 1; })) {
    return fail("the large folder moved away was never noticed");
  }
  write_file(aside / file.name, file.text, false);
  ConfigWaits waits(watching->db);
  const auto back = Clock::now();
  fs::rename(aside, hh);
  const bool stored = wait_until([&] { return files_stored_whole(watching->db) >= 1; });
  const double store_ms = ms_since(back);
  std::this_thread::sleep_for(500ms);
  const double worst = waits.finish();
  const std::int64_t old_back = files_stored_whole(watching->db) - 1;
  watcher::stop_watcher(*watching->manager);
  if (!stored) return fail("the new file of the large folder that returned was never stored");
  std::printf(
      "large_return_files=%zu large_list_mb=%.1f large_list_read_ms=%.0f large_return_store_ms=%.0f "
      "large_return_get_config_worst_ms=%.0f large_return_old_files_back=%lld\n",
      list.size(), list_mb, read_ms, store_ms, worst, static_cast<long long>(old_back));
  return old_back == 0 && worst < 1000;
}

// The hand-history folder on a share that stops answering. False when no
// share can be mounted here.
Result<bool> run_hung_share(const fs::path& dir) {
  const fs::path backing = dir / "backing", share = dir / "share", ts = dir / "summaries";
  for (const auto& p : {backing, share, ts}) fs::create_directories(p);
  auto mounted = platform::testing::TestShare::mount(backing, share);
  if (!mounted.mounted()) {
    std::fprintf(stderr, "watch_bench: %s; hung_* not measured\n", mounted.why_not().c_str());
    return false;
  }
  auto watching = start_watching(dir, share, ts);
  if (!watching) return std::unexpected(std::move(watching.error()));
  // Hung at once, while the watcher may still be reading what the share
  // holds: the stopped folder thread is left behind, and the restart's
  // new watch of the share does not answer either.
  mounted.hang();
  std::this_thread::sleep_for(platform::kLostCheckInterval + 500ms);
  const std::string summary =
      "PokerStars Tournament #900001, No Limit Hold'em\nBuy-In: $10.00/$1.00 USD\n180 players\n"
      "Total Prize Pool: $1800.00 USD\nTournament started 2024/01/15 18:30:00 CET [2024/01/15 12:30:00 ET]\n"
      "  1: Someone (Germany), $400.00 (22.22%)\n  12: BenchHero (Canada),\nYou finished in 12th place.\n"
      "Tournament finished 2024/01/15 22:00:00 CET [2024/01/15 16:00:00 ET]\n";
  const auto dropped = Clock::now();
  write_file(ts / "s1.txt", summary, false);
  const bool stored = wait_until([&] { return files_stored_whole(watching->db) >= 1; }, 30s);
  const double store_ms = ms_since(dropped);
  const auto restart = Clock::now();
  auto again = watcher::start_watcher(*watching->manager, watching->db, watching->config, watching->sink);
  const double restart_ms = ms_since(restart);
  const auto stop = Clock::now();
  watcher::stop_watcher(*watching->manager);
  const double stop_ms = ms_since(stop);
  mounted.answer();
  if (!again) return std::unexpected(std::move(again.error()));
  if (!stored) std::fprintf(stderr, "watch_bench: the summary beside the hung share was never stored\n");
  std::printf("hung_other_folder_store_ms=%.0f hung_restart_ms=%.0f hung_stop_ms=%.0f\n", stored ? store_ms : -1.0,
              restart_ms, stop_ms);
  return stored;
}

// A share of `count` files whose stats are slow, mounted over the watched
// folder: the look at it once it is watched, and the worst wait for the
// configuration meanwhile.
Result<bool> run_slow_rescan(const fs::path& dir, const std::vector<SourceFile>& files, std::size_t count) {
  const fs::path backing = dir / "backing", hh = dir / "hand-histories";
  fs::create_directories(hh);
  for (int d = 0; d < 30; ++d) fs::create_directories(backing / fmt::format("day{:02}", d));
  for (std::size_t i = 0; i < count; ++i) {
    const SourceFile& f = files[i % files.size()];
    write_file(backing / fmt::format("day{:02}", i % 30) / fmt::format("{:05}-{}", i, f.name), f.text, false);
  }
  auto watching = start_watching(dir, hh, std::nullopt);
  if (!watching) return std::unexpected(std::move(watching.error()));
  auto mounted = platform::testing::TestShare::mount(backing, hh);
  if (!mounted.mounted()) {
    watcher::stop_watcher(*watching->manager);
    std::fprintf(stderr, "watch_bench: %s; rescan_* not measured\n", mounted.why_not().c_str());
    return false;
  }
  // About 2 ms a stat, as a share over a slow link.
  mounted.set_delay(700us);
  const auto probe = Clock::now();
  for (int i = 0; i < 50; ++i) (void)fs::exists(hh / "day00");
  const double stat_ms = ms_since(probe) / 50;

  ConfigWaits waits(watching->db);
  const bool watched = wait_until([&] { return folder_events(watching->db, hh) >= 2; });
  const auto look = Clock::now();
  // The look is over once the share has had no more to answer for a while
  // than the notifier's looks at the folder's path, a few a second.
  constexpr std::size_t kIdle = 10;  // requests in 50 ms
  std::size_t seen = mounted.answered();
  auto last = Clock::now();
  while (Clock::now() - last < 1s) {
    std::this_thread::sleep_for(50ms);
    const std::size_t now = mounted.answered();
    if (now - seen > kIdle) last = Clock::now();
    seen = now;
  }
  const double look_ms = std::chrono::duration<double, std::milli>(last - look).count();
  const double worst = waits.finish();
  const std::int64_t back = stored_hands(watching->db);
  watcher::stop_watcher(*watching->manager);
  if (!watched) {
    auto events = db::list_import_events(watching->db, 20);
    if (events) for (const auto& e : *events) std::fprintf(stderr, "  %s %s %s %s\n", e.kind.c_str(), e.path.c_str(), e.status.c_str(), e.message.c_str());
    return fail("the share mounted over the folder was never watched");
  }
  std::printf("rescan_files=%zu share_stat_ms=%.1f rescan_ms=%.0f get_config_worst_ms=%.0f rescan_hands_back=%lld\n",
              count, stat_ms, look_ms, worst, static_cast<long long>(back));
  return worst < 1000 && back == 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view key = argv[i];
    if (key == "--chunked") {
      o.chunked = true;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const std::string_view value = argv[++i];
    bool ok = false;
    if (key == "--files") ok = parse_long(value, o.files);
    else if (key == "--hands-per-file") ok = parse_long(value, o.hands_per_file);
    else if (key == "--seed") ok = parse_long(value, o.seed);
    else if (key == "--return-files") ok = parse_long(value, o.return_files);
    if (!ok) return usage();
  }
  // More than 20 hands a tournament are spread over two files.
  if (o.files < 1 || o.hands_per_file > 20) return usage();

  std::string pattern = (fs::temp_directory_path() / "watch-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "watch_bench: cannot create a temporary folder\n");
    return 1;
  }
  const fs::path tmp = pattern;
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup{tmp};

  const auto made = bench::write_history({tmp / "source", o.files, o.hands_per_file, "BenchHero",
                                          static_cast<std::uint64_t>(o.seed)});
  const fs::path source_hh = tmp / "source" / "hand-histories";
  const std::vector<SourceFile> files = read_folder(source_hh);

  auto burst = run_burst(tmp / "burst", files, made.hands, o.chunked, false);
  if (!burst) {
    std::fprintf(stderr, "watch_bench: %s\n", burst.error().chain().c_str());
    return 1;
  }
  if (!burst->complete) {
    std::fprintf(stderr, "watch_bench: only %lld of %ld hands were stored\n", static_cast<long long>(burst->hands),
                 made.hands);
  }
  std::printf("files=%zu hands=%lld seconds=%.3f files_per_s=%.1f\n", files.size(),
              static_cast<long long>(burst->hands), burst->seconds,
              burst->seconds > 0 ? static_cast<double>(files.size()) / burst->seconds : 0.0);

  auto imported = run_import(tmp / "import", source_hh);
  if (!imported) {
    std::fprintf(stderr, "watch_bench: %s\n", imported.error().chain().c_str());
    return 1;
  }
  std::printf("import_seconds=%.3f watch_to_import=%.2f\n", *imported,
              *imported > 0 ? burst->seconds / *imported : 0.0);

  auto restarted = run_burst(tmp / "restart", files, made.hands, o.chunked, true);
  if (!restarted) {
    std::fprintf(stderr, "watch_bench: %s\n", restarted.error().chain().c_str());
    return 1;
  }
  std::printf("restart_lost_files=%lld\n", static_cast<long long>(files.size()) - static_cast<long long>(restarted->files_ok));

  bool folder_back_ok = true;
  const std::pair<FolderBack, const char*> ways[] = {{FolderBack::Recreated, "recreated"},
                                                     {FolderBack::MountedOver, "mounted_over"}};
  for (const auto& [how, name] : ways) {
    auto back = run_folder_back(tmp / name, files.front(), how);
    if (!back) {
      std::fprintf(stderr, "watch_bench: %s\n", back.error().chain().c_str());
      return 1;
    }
    if (*back) {
      std::printf("folder_%s_store_ms=%.0f\n", name, **back);
    } else if (how == FolderBack::MountedOver) {
      std::fprintf(stderr, "watch_bench: no file system can be mounted here; folder_%s_store_ms not measured\n", name);
    } else {
      std::fprintf(stderr, "watch_bench: the file dropped into the %s folder was never stored\n", name);
      folder_back_ok = false;
    }
  }

  auto returned = run_return(tmp / "return", files);
  if (!returned) {
    std::fprintf(stderr, "watch_bench: %s\n", returned.error().chain().c_str());
    return 1;
  }
  auto large = run_large_return(tmp / "large", files.front(), o.return_files);
  if (!large) {
    std::fprintf(stderr, "watch_bench: %s\n", large.error().chain().c_str());
    return 1;
  }
  auto hung = run_hung_share(tmp / "hung");
  if (!hung) {
    std::fprintf(stderr, "watch_bench: %s\n", hung.error().chain().c_str());
    return 1;
  }
  auto rescan = run_slow_rescan(tmp / "rescan", files, 2000);
  if (!rescan) {
    std::fprintf(stderr, "watch_bench: %s\n", rescan.error().chain().c_str());
    return 1;
  }
  return burst->complete && restarted->files_ok == static_cast<std::int64_t>(files.size()) && folder_back_ok &&
                 *returned && *large
             ? 0
             : 1;
}
