// What the page waits for after every change: the dashboard built from a
// file of N tournament entries with their hands, its JSON text, a chip
// history of a 1,000-hand tournament, and the cost of a labelled backup.
//
//   dashboard_bench [--entries N] [--hands-per-entry N] [--runs N] [--dir PATH]
//
// --entries: tournament entries in the file (default 10,000).
// --hands-per-entry: hands stored for each entry, six seats each (default 20).
// --runs: timed repetitions; the median is printed (default 7).
// --dir: folder for the database file (default: a fresh temporary folder,
// removed afterwards).
//
// Prints name=value lines: build_dashboard_ms, dashboard_json_bytes,
// serialize_ms, chip_history_ms, backup_ms_per_100mb, with the file's size.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "chiplore/large_buffers.hpp"
#include "db/accounting.hpp"
#include "db/backup.hpp"
#include "db/config_store.hpp"
#include "db/dashboard.hpp"
#include "db/database.hpp"
#include "db/diagnostics.hpp"
#include "db/hand_queries.hpp"
#include "db/import_log.hpp"
#include "models/dashboard.hpp"

#include "support/dashboard_fill.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using chiplore::bench::kLongTournament;

template <class T>
T must(chiplore::Result<T> r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "dashboard_bench: %s: %s\n", what, r.error().chain().c_str());
    std::exit(1);
  }
  return std::move(*r);
}

void must(const chiplore::Result<void>& r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "dashboard_bench: %s: %s\n", what, r.error().chain().c_str());
    std::exit(1);
  }
}

struct Timing {
  double median = 0;
  double fastest = 0;
};

// Median and fastest of the runs; on a busy machine the fastest shows what
// the code costs, the median what a user would see.
template <class F, class G>
Timing time_ms(int runs, F&& body, G&& before_each) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    before_each();
    const auto t0 = Clock::now();
    body();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.front()};
}

template <class F>
Timing time_ms(int runs, F&& body) {
  return time_ms(runs, std::forward<F>(body), [] {});
}

}  // namespace

int main(int argc, char** argv) {
  chiplore::keep_large_buffers_for_reuse();  // as the program does at start
  const chiplore::bench::FillOptions o = chiplore::bench::parse_fill_options(argc, argv, "dashboard_bench", 7, true);
  const bool own_dir = o.dir.empty();
  fs::path dir = o.dir;
  if (own_dir) dir = fs::temp_directory_path() / fmt::format("dashboard-bench-{}", ::getpid());
  fs::create_directories(dir);

  {
    auto db = must(chiplore::db::open_database(dir / "chiplore.sqlite3"), "open");
    chiplore::models::AppConfig config;
    config.hero_name = "Hero";
    config.base_currency = "EUR";  // every USD and GBP entry converts
    must(chiplore::db::save_config_row(db, config), "save config");
    chiplore::bench::fill_dashboard_database(db, o.entries, o.hands_per_entry);
    must(chiplore::db::recompute_all_accounting_dates(db), "accounting days");
    for (int i = 0; i < 100; ++i) {
      must(chiplore::db::add_import_event(db, "hand_history", "/hh/file.txt", "ok", "imported 20 hands"), "event");
    }

    chiplore::models::DashboardSnapshot snapshot;
    // As in the program, the previous snapshot is gone before the next is built.
    const Timing build = time_ms(
        o.runs, [&] { snapshot = must(chiplore::db::build_dashboard(db), "build_dashboard"); },
        [&] { snapshot = {}; });
    std::string json;
    const Timing serialize = time_ms(o.runs, [&] { json = chiplore::models::serialize_dashboard(snapshot); });
    std::size_t points = 0;
    const Timing chip = time_ms(o.runs, [&] {
      points = must(chiplore::db::chip_history(db, kLongTournament, 1000), "chip_history").size();
    });

    // A first copy folds the write-ahead log into the file, whose size then
    // is the whole database's.
    const fs::path copy = dir / "bench-export.sqlite3";
    must(chiplore::db::backup_to(db, copy), "backup");
    const std::uint64_t file_bytes = chiplore::db::file_size_or_zero(db.path());
    const double backup_ms =
        time_ms(std::min(o.runs, 3), [&] { must(chiplore::db::backup_to(db, copy), "backup"); }).median;
    const double per_100mb = file_bytes > 0 ? backup_ms * (100.0 * 1024 * 1024) / static_cast<double>(file_bytes) : 0;

    std::printf("entries=%lld\n", static_cast<long long>(o.entries));
    std::printf("tournament_rows=%zu\n", snapshot.tournaments.size());
    std::printf("live_rows=%zu\n", snapshot.live_tournaments.size());
    std::printf("recent_finish_rows=%zu\n", snapshot.recent_finishes.size());
    std::printf("session_days=%zu\n", snapshot.sessions.size());
    std::printf("build_dashboard_ms=%.2f\n", build.median);
    std::printf("build_dashboard_fastest_ms=%.2f\n", build.fastest);
    std::printf("dashboard_json_bytes=%zu\n", json.size());
    std::printf("serialize_ms=%.2f\n", serialize.median);
    std::printf("serialize_fastest_ms=%.2f\n", serialize.fastest);
    std::printf("build_and_serialize_ms=%.2f\n", build.median + serialize.median);
    std::printf("chip_history_points=%zu\n", points);
    std::printf("chip_history_ms=%.3f\n", chip.median);
    std::printf("db_file_bytes=%llu\n", static_cast<unsigned long long>(file_bytes));
    std::printf("backup_ms=%.1f\n", backup_ms);
    std::printf("backup_ms_per_100mb=%.1f\n", per_100mb);
  }
  if (own_dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return 0;
}
