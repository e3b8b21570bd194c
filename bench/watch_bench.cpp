// Runs the real directory watcher on a temporary database and folder, writes
// generated hand-history files into the folder in one burst and waits until
// every hand is stored; then imports the same files with the manual import
// for comparison; then writes the burst again, restarting the watcher in the
// middle of it, and counts the files that were never stored; last, takes
// the watched folder away and brings it back (deleted and made again; a file
// system mounted over it where this process may mount), drops a file 1.5 s
// later and times how long it takes to be stored.
//
// watch_bench --files N [--chunked] [--hands-per-file M] [--seed S]
//
// --chunked writes each file in 4 KiB appends, as the poker client does.
#include <stdlib.h>
#include <sys/mount.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "db/config_store.hpp"
#include "db/database.hpp"
#include "ingest/import_run.hpp"
#include "support/history_generator.hpp"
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
  std::fprintf(stderr, "usage: watch_bench --files N [--chunked] [--hands-per-file M] [--seed S]\n");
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
  return burst->complete && restarted->files_ok == static_cast<std::int64_t>(files.size()) && folder_back_ok ? 0 : 1;
}
