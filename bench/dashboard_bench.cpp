// What the page waits for after every change: the dashboard built from a
// file of N tournament entries with their hands, its JSON text, a chip
// history of a 1,000-hand tournament, and the cost of a labelled backup.
//
//   dashboard_bench [--entries N] [--hands-per-entry N] [--runs N]
//                   [--processes N] [--dir PATH]
//
// --entries: tournament entries in the file (default 10,000).
// --hands-per-entry: hands stored for each entry, six seats each (default 20).
// --runs: timed builds and serialisations in each process after its first
// (default 7).
// --processes: fresh processes that each open the file, build once and then
// time --runs builds (default: one per processor, at least 5), each bound
// to the next processor in turn. One process can be slower than the next
// for reasons outside the code: on a virtual machine some processors run at
// half the speed of the others for a while, and a process stays on the one
// it started on; so "reliably" is judged over all of them.
// --dir: folder for the database file (default: a fresh temporary folder,
// removed afterwards).
// --measure-db PATH: used by the benchmark itself: time the builds of an
// existing file and print one line per run.
//
// Prints name=value lines: build_dashboard_ms, serialize_ms and
// dashboard_build_serialise_ms_median and _max over the timed runs of every
// process, the median and the worst of each process, the page faults of a
// run, the processor each process ran on, the first build of a process on
// its own (dashboard_first_build_serialise_ms_*), dashboard_json_bytes,
// chip_history_ms, backup_ms_per_100mb, with the file's size.
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "support/die.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using chiplore::bench::kLongTournament;

using chiplore::bench::die;
using chiplore::bench::must;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// One timed run of a measuring process.
struct Run {
  double build_ms = 0;
  double serialize_ms = 0;
  long faults = 0;  // minor page faults during the run
};

// The measuring process: builds and serialises as get_dashboard does, each
// snapshot gone before the next is built, and prints "run BUILD SERIALISE
// FAULTS" per run, then the sizes of the last answer.
int measure(const fs::path& file, int runs) {
  auto db = must(chiplore::db::open_database(file), "open");
  chiplore::models::DashboardSnapshot snapshot;
  std::string json;
  for (int i = 0; i < runs; ++i) {
    // Both freed, as the program frees them once the answer is sent (an
    // assignment of an empty text would keep the old buffer).
    snapshot = {};
    std::string().swap(json);
    const long faults = minor_faults();
    const auto t0 = Clock::now();
    snapshot = must(chiplore::db::build_dashboard(db), "build_dashboard");
    const double build = ms_since(t0);
    const auto t1 = Clock::now();
    json = chiplore::models::serialize_dashboard(snapshot);
    const double serialize = ms_since(t1);
    std::printf("run %.3f %.3f %ld\n", build, serialize, minor_faults() - faults);
  }
  std::printf("sizes %zu %zu %zu %zu %zu\n", snapshot.tournaments.size(), snapshot.live_tournaments.size(),
              snapshot.recent_finishes.size(), snapshot.sessions.size(), json.size());
  std::printf("cpu %d\n", sched_getcpu());
  return 0;
}

struct Sizes {
  std::size_t tournaments = 0, live = 0, recent = 0, sessions = 0, json_bytes = 0;
  int cpu = -1;  // the processor the last measuring process ended on
};

// The processors this program may run on.
std::vector<int> allowed_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
  }
  return cpus;
}

// Starts this program again in measuring mode on the given processor (the
// child keeps the affinity it starts with) and reads its runs.
std::vector<Run> measure_in_new_process(const fs::path& file, int runs, int cpu, Sizes& sizes) {
  cpu_set_t all, one;
  CPU_ZERO(&one);
  const bool pinned = cpu >= 0 && sched_getaffinity(0, sizeof all, &all) == 0;
  if (pinned) {
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
  }
  int out[2];
  if (pipe(out) != 0) die("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string file_arg = file.string(), runs_arg = std::to_string(runs);
  std::string measure_flag = "--measure-db", runs_flag = "--runs";
  std::vector<char*> args{self.data(), measure_flag.data(), file_arg.data(), runs_flag.data(), runs_arg.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, args.data(), environ);
  if (pinned) sched_setaffinity(0, sizeof all, &all);
  if (spawned != 0) die("cannot start " + self);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("a measuring process failed");

  std::vector<Run> result;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    Run r;
    if (std::sscanf(line.c_str(), "run %lf %lf %ld", &r.build_ms, &r.serialize_ms, &r.faults) == 3) {
      result.push_back(r);
    } else if (std::sscanf(line.c_str(), "cpu %d", &sizes.cpu) != 1) {
      std::sscanf(line.c_str(), "sizes %zu %zu %zu %zu %zu", &sizes.tournaments, &sizes.live, &sizes.recent,
                  &sizes.sessions, &sizes.json_bytes);
    }
    start = end + 1;
  }
  if (result.size() != static_cast<std::size_t>(runs)) die("a measuring process printed too few runs");
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  chiplore::keep_large_buffers_for_reuse();  // as the program does at start
  // The options of this benchmark alone; the rest are the shared ones.
  std::vector<char*> shared{argv[0]};
  const std::vector<int> cpus = allowed_cpus();
  int processes = std::max<int>(5, static_cast<int>(cpus.size()));
  fs::path measure_db;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "--processes" || arg == "--measure-db") && i + 1 >= argc) die(std::string(arg) + " needs a value");
    if (arg == "--processes") {
      processes = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--measure-db") {
      measure_db = argv[++i];
    } else {
      shared.push_back(argv[i]);
    }
  }
  const chiplore::bench::FillOptions o =
      chiplore::bench::parse_fill_options(static_cast<int>(shared.size()), shared.data(), 7, true);
  if (!measure_db.empty()) return measure(measure_db, o.runs);

  const bool own_dir = o.dir.empty();
  fs::path dir = o.dir;
  if (own_dir) dir = fs::temp_directory_path() / fmt::format("dashboard-bench-{}", ::getpid());
  fs::create_directories(dir);
  const fs::path file = dir / "chiplore.sqlite3";

  {
    auto db = must(chiplore::db::open_database(file), "open");
    chiplore::models::AppConfig config;
    config.hero_name = "Hero";
    config.base_currency = "EUR";  // every USD and GBP entry converts
    must(chiplore::db::save_config_row(db, config), "save config");
    chiplore::bench::fill_dashboard_database(db, o.entries, o.hands_per_entry);
    must(chiplore::db::recompute_all_accounting_dates(db), "accounting days");
    for (int i = 0; i < 100; ++i) {
      must(chiplore::db::add_import_event(db, "hand_history", "/hh/file.txt", "ok", "imported 20 hands"), "event");
    }
    must(chiplore::db::backup_to(db, dir / "bench-export.sqlite3"), "checkpoint");
  }

  // The first build in a process maps the file's pages and touches its
  // memory for the first time; it is reported on its own, and the other
  // figures are those of the later builds, as a user sees them after start.
  Sizes sizes;
  std::vector<double> builds, serializes, totals, firsts, faults, first_faults;
  std::vector<double> process_medians, process_maxima, process_cpus;
  for (int p = 0; p < processes; ++p) {
    const int cpu = cpus.empty() ? -1 : cpus[static_cast<std::size_t>(p) % cpus.size()];
    const std::vector<Run> runs = measure_in_new_process(file, o.runs + 1, cpu, sizes);
    firsts.push_back(runs.front().build_ms + runs.front().serialize_ms);
    first_faults.push_back(static_cast<double>(runs.front().faults));
    std::vector<double> mine;
    for (auto r = runs.begin() + 1; r != runs.end(); ++r) {
      builds.push_back(r->build_ms);
      serializes.push_back(r->serialize_ms);
      totals.push_back(r->build_ms + r->serialize_ms);
      faults.push_back(static_cast<double>(r->faults));
      mine.push_back(r->build_ms + r->serialize_ms);
    }
    process_medians.push_back(median(mine));
    process_maxima.push_back(*std::max_element(mine.begin(), mine.end()));
    process_cpus.push_back(sizes.cpu);
  }

  std::size_t points = 0;
  double backup_ms = 0, per_100mb = 0;
  std::uint64_t file_bytes = 0;
  std::vector<double> chip;
  {
    auto db = must(chiplore::db::open_database(file), "open");
    for (int i = 0; i < o.runs; ++i) {
      const auto t0 = Clock::now();
      points = must(chiplore::db::chip_history(db, kLongTournament, 1000), "chip_history").size();
      chip.push_back(ms_since(t0));
    }
    // A first copy folds the write-ahead log into the file, whose size then
    // is the whole database's.
    const fs::path copy = dir / "bench-export.sqlite3";
    must(chiplore::db::backup_to(db, copy), "backup");
    file_bytes = chiplore::db::file_size_or_zero(db.path());
    std::vector<double> backups;
    for (int i = 0; i < std::min(o.runs, 3); ++i) {
      const auto t0 = Clock::now();
      must(chiplore::db::backup_to(db, copy), "backup");
      backups.push_back(ms_since(t0));
    }
    backup_ms = median(backups);
    per_100mb = file_bytes > 0 ? backup_ms * (100.0 * 1024 * 1024) / static_cast<double>(file_bytes) : 0;
  }

  auto joined = [](const std::vector<double>& values) {
    std::string text;
    for (double v : values) text += fmt::format("{}{:.2f}", text.empty() ? "" : ",", v);
    return text;
  };
  auto max_of = [](const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); };
  auto min_of = [](const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); };
  std::printf("entries=%lld\n", static_cast<long long>(o.entries));
  std::printf("tournament_rows=%zu\n", sizes.tournaments);
  std::printf("live_rows=%zu\n", sizes.live);
  std::printf("recent_finish_rows=%zu\n", sizes.recent);
  std::printf("session_days=%zu\n", sizes.sessions);
  std::printf("processes=%d\n", processes);
  std::printf("runs_per_process=%d\n", o.runs);
  std::printf("build_dashboard_ms=%.2f\n", median(builds));
  std::printf("build_dashboard_fastest_ms=%.2f\n", min_of(builds));
  std::printf("build_dashboard_max_ms=%.2f\n", max_of(builds));
  std::printf("dashboard_json_bytes=%zu\n", sizes.json_bytes);
  std::printf("serialize_ms=%.2f\n", median(serializes));
  std::printf("serialize_fastest_ms=%.2f\n", min_of(serializes));
  std::printf("serialize_max_ms=%.2f\n", max_of(serializes));
  std::printf("build_and_serialize_ms=%.2f\n", median(totals));
  std::printf("dashboard_build_serialise_ms_median=%.2f\n", median(totals));
  std::printf("dashboard_build_serialise_ms_max=%.2f\n", max_of(totals));
  std::printf("dashboard_build_serialise_ms_process_medians=%s\n", joined(process_medians).c_str());
  std::printf("dashboard_build_serialise_ms_process_maxima=%s\n", joined(process_maxima).c_str());
  std::string cpu_list;
  for (double c : process_cpus) cpu_list += fmt::format("{}{}", cpu_list.empty() ? "" : ",", static_cast<int>(c));
  std::printf("dashboard_process_cpus=%s\n", cpu_list.c_str());
  std::printf("dashboard_minor_faults_per_run=%.0f\n", median(faults));
  std::printf("dashboard_minor_faults_max=%.0f\n", max_of(faults));
  std::printf("dashboard_first_build_serialise_ms_median=%.2f\n", median(firsts));
  std::printf("dashboard_first_build_serialise_ms_max=%.2f\n", max_of(firsts));
  std::printf("dashboard_first_minor_faults=%.0f\n", median(first_faults));
  std::printf("chip_history_points=%zu\n", points);
  std::printf("chip_history_ms=%.3f\n", median(chip));
  std::printf("db_file_bytes=%llu\n", static_cast<unsigned long long>(file_bytes));
  std::printf("backup_ms=%.1f\n", backup_ms);
  std::printf("backup_ms_per_100mb=%.1f\n", per_100mb);
  if (own_dir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return 0;
}
