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

#include "db/accounting.hpp"
#include "db/backup.hpp"
#include "db/config_store.hpp"
#include "db/dashboard.hpp"
#include "db/database.hpp"
#include "db/diagnostics.hpp"
#include "db/hand_queries.hpp"
#include "db/import_log.hpp"
#include "models/dashboard.hpp"

#include "support/rng.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using chiplore::db::Connection;

constexpr std::string_view kLongTournament = "9000000001";
constexpr int kLongTournamentHands = 1000;

struct Options {
  std::int64_t entries = 10'000;
  int hands_per_entry = 20;
  int runs = 7;
  fs::path dir;
};

[[noreturn]] void usage_error(const std::string& message) {
  std::fprintf(stderr, "dashboard_bench: %s\n", message.c_str());
  std::exit(2);
}

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) usage_error(std::string(arg) + " needs a value");
      return argv[++i];
    };
    if (arg == "--entries") {
      o.entries = std::stoll(next());
    } else if (arg == "--hands-per-entry") {
      o.hands_per_entry = std::stoi(next());
    } else if (arg == "--runs") {
      o.runs = std::max(1, std::stoi(next()));
    } else if (arg == "--dir") {
      o.dir = next();
    } else {
      usage_error("unknown option " + std::string(arg));
    }
  }
  if (o.entries < 1 || o.hands_per_entry < 0) usage_error("counts must be positive");
  return o;
}

using chiplore::bench::Rng;

std::string utc_time(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S+00:00", &tm);
  return buf;
}

void check(const chiplore::Result<std::int64_t>& r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "dashboard_bench: %s: %s\n", what, r.error().message().c_str());
    std::exit(1);
  }
}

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

// Entries spread over two years up to now, a few live, some in euros and
// pounds, most with a summary text; each with its hands and their seats.
void fill(const chiplore::db::Database& db, const Options& o) {
  auto guard = must(chiplore::db::lock_connection(db), "lock");
  Connection& conn = guard.connection();
  if (!conn.execute_batch("BEGIN")) std::exit(1);
  Rng rng(42);
  const std::int64_t now = std::time(nullptr);
  const std::string summary(600, 's');
  std::int64_t hand_no = 100'000'000;
  auto add_hands = [&](const std::string& tid, std::int64_t start, int count) {
    for (int h = 0; h < count; ++h) {
      const std::string hand_id = std::to_string(hand_no++);
      check(conn.execute("INSERT INTO hands (hand_id, tournament_id, table_id, played_at, hero_name, initial_stack, "
                         "ending_stack, net_chips, big_blind, net_bb, stack_bb, was_all_in, winners, source_path, "
                         "source_hash, imported_at) VALUES (?1, ?2, ?3, ?4, 'Hero', ?5, ?6, ?7, 100, ?8, ?9, ?10, "
                         "'Villain', '/hh/file.txt', ?11, ?12)",
                         hand_id, tid, tid + " 1", utc_time(start + h * 90), 5000.0 + h, 5000.0 + h * 2,
                         static_cast<double>(h), h / 100.0, (5000.0 + h * 2) / 100, rng.below(20) == 0 ? 1 : 0,
                         fmt::format("{:016x}", rng.next()), utc_time(now)),
            "insert hand");
      for (int seat = 1; seat <= 6; ++seat) {
        check(conn.execute("INSERT INTO hand_players (hand_id, seat_number, screen_name, initial_stack, is_hero) "
                           "VALUES (?1, ?2, ?3, 5000, ?4)",
                           hand_id, seat, seat == 1 ? std::string("Hero") : fmt::format("Player{}", rng.below(5000)),
                           seat == 1 ? 1 : 0),
              "insert seat");
      }
    }
  };
  for (std::int64_t i = 0; i < o.entries; ++i) {
    const std::string tid = std::to_string(3'000'000'000 + i);
    const std::int64_t start = now - rng.below(730 * 86400);
    const bool live = rng.below(200) == 0;
    const int pick = rng.below(10);
    const char* currency = pick == 0 ? "EUR" : pick == 1 ? "GBP" : "USD";
    const double buy_in = std::vector<double>{1.1, 3.3, 5.5, 11, 22, 55, 109, 215}[static_cast<std::size_t>(rng.below(8))];
    const bool cashed = rng.below(6) == 0;
    check(conn.execute("INSERT INTO tournaments (tournament_id, entry_number, name, game_type, tournament_type, "
                       "buyin_prizepool, buyin_fee, buyin_total, currency, total_players, start_time, end_time, "
                       "finish_position, prize_amount, status, summary_json, source_path, updated_at, "
                       "last_played_at, hands_count, stack_chips, stack_bb, bounties_won, bounty_count) "
                       "VALUES (?1, 1, ?2, 'Hold''em No Limit', 'Bounty Builder', ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                       "?11, ?12, ?13, '/ts/summary.txt', ?14, ?15, ?16, ?17, ?18, ?19, ?20)",
                       tid, fmt::format("Bounty Builder ${}", buy_in), buy_in * 0.9, buy_in * 0.1, buy_in, currency,
                       static_cast<std::int64_t>(100 + rng.below(5000)), utc_time(start),
                       live ? std::optional<std::string>() : std::optional<std::string>(utc_time(start + 7200)),
                       live ? std::optional<std::int64_t>() : std::optional<std::int64_t>(1 + rng.below(900)),
                       cashed ? buy_in * 3 : 0.0, live ? "Live" : "Finished",
                       rng.below(10) == 0 ? std::optional<std::string>() : std::optional<std::string>(summary),
                       utc_time(now), utc_time(start + 7000), static_cast<std::int64_t>(o.hands_per_entry), 8000.0,
                       40.0, cashed ? buy_in / 2 : 0.0, cashed ? 1 : 0),
          "insert entry");
    add_hands(tid, start, o.hands_per_entry);
  }
  check(conn.execute("INSERT INTO tournaments (tournament_id, entry_number, name, status, updated_at) "
                     "VALUES (?1, 1, 'Long one', 'Live', ?2)",
                     kLongTournament, utc_time(now)),
        "insert long entry");
  add_hands(std::string(kLongTournament), now - 86400, kLongTournamentHands);
  if (!conn.execute_batch("COMMIT")) std::exit(1);
  // One huge transaction leaves the whole file in the write-ahead log; a
  // file in use is checkpointed every thousand pages, so fold it in.
  if (!conn.execute_batch("PRAGMA wal_checkpoint(TRUNCATE);")) std::exit(1);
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
  const Options o = parse_options(argc, argv);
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
    fill(db, o);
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
