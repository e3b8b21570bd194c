// Start-up of the real program in its window, against a bare WebKitGTK window
// of the same build, on a generated database. Needs a display (xvfb-run).
//
//   startup_bench [--runs N] [--entries N] [--hands-per-entry N] [--program PATH] [--bare PATH]
//                 [--keep DIR]   (generate the data folder there once and keep it)
//
// Prints:
//   start_to_load_ms        process start to the page's load-finished (median)
//   start_to_dashboard_ms   process start to the first dashboard drawn in the page
//   bare_webview_ms         process start to load-finished of the bare window
//   ratio_to_bare           start_to_dashboard_ms / bare_webview_ms
//   dashboard_roundtrip_ms  invoke get_dashboard to the parsed object in the page
//   dashboard_parse_floor_ms  the page's own JSON.parse of that answer's text,
//                           each right after its round trip
//   roundtrip_to_parse      dashboard_roundtrip_ms / dashboard_parse_floor_ms
//   dashboard_roundtrip_first_ms  the first of those round trips, the one
//                           with no earlier list in the page to take
//                           unchanged entries from
//   event_latency_us        an event sent through the bridge to its listener
//   rss_mb                  resident memory of the program's process tree
//                           once the first dashboard is drawn
//   rss_peak_mb             the most of it seen from then on, through the
//                           round trips
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/dashboard_fill.hpp"
#include "support/die.hpp"

extern char** environ;
namespace fs = std::filesystem;
using namespace chiplore;

namespace {

using bench::die;

long long monotonic_us() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000LL + now.tv_nsec / 1000;
}

struct Options {
  int runs = 5;
  std::int64_t entries = 10'000;
  int hands_per_entry = 2;
  fs::path program;
  fs::path bare;
  fs::path keep;
};

// Each line: a label (one or more words) and the time in µs as the last word.
std::multimap<std::string, long long> read_trace(const fs::path& file) {
  std::multimap<std::string, long long> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const auto space = line.rfind(' ');
    if (space == std::string::npos) continue;
    out.emplace(line.substr(0, space), std::atoll(line.c_str() + space + 1));
  }
  return out;
}

// Resident memory of pid and every process below it, in MiB.
double tree_rss_mb(pid_t root) {
  std::map<pid_t, pid_t> parent;
  std::map<pid_t, long> rss_kb;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(e.path() / "status");
    std::string line;
    pid_t pp = 0;
    long kb = 0;
    while (std::getline(status, line)) {
      if (line.rfind("PPid:", 0) == 0) pp = std::atoi(line.c_str() + 5);
      if (line.rfind("VmRSS:", 0) == 0) kb = std::atol(line.c_str() + 6);
    }
    parent[std::atoi(name.c_str())] = pp;
    rss_kb[std::atoi(name.c_str())] = kb;
  }
  long total = 0;
  std::vector<pid_t> todo{root};
  while (!todo.empty()) {
    const pid_t p = todo.back();
    todo.pop_back();
    total += rss_kb[p];
    for (const auto& [child, pp] : parent) {
      if (pp == p) todo.push_back(child);
    }
  }
  return static_cast<double>(total) / 1024.0;
}

struct Run {
  long long start_us = 0;
  std::multimap<std::string, long long> trace;
  double rss_mb = 0;
  double rss_peak_mb = 0;  // the most seen from then on, until the end of the run
};

// Starts a program with CHIPLORE_TRACE set, waits for the mark `until`, ends it.
Run run_once(const fs::path& program, const fs::path& data_home, const fs::path& trace, const std::string& until,
             const std::string& rss_at) {
  fs::remove(trace);
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view v = *e;
    if (v.starts_with("XDG_DATA_HOME=") || v.starts_with("CHIPLORE_TRACE=")) continue;
    env_text.emplace_back(v);
  }
  env_text.push_back("XDG_DATA_HOME=" + data_home.string());
  env_text.push_back("CHIPLORE_TRACE=" + trace.string());
  std::vector<char*> envp;
  for (auto& s : env_text) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string prog = program.string();
  char* argv[] = {prog.data(), nullptr};

  Run run;
  pid_t pid = 0;
  run.start_us = monotonic_us();
  if (posix_spawn(&pid, prog.c_str(), nullptr, nullptr, argv, envp.data()) != 0) die("cannot start " + prog);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool rss_taken = false;
  for (int polls = 0;; ++polls) {
    run.trace = read_trace(trace);
    if (!rss_taken && run.trace.count(rss_at)) {
      run.rss_mb = tree_rss_mb(pid);
      run.rss_peak_mb = run.rss_mb;
      rss_taken = true;
    } else if (rss_taken && polls % 20 == 0) {
      // About every 100 ms: reading every process's status takes a few
      // milliseconds of a processor.
      run.rss_peak_mb = std::max(run.rss_peak_mb, tree_rss_mb(pid));
    }
    if (run.trace.count(until)) break;
    for (const auto& [label, t] : run.trace) {
      if (label.rfind("error", 0) == 0) die(prog + ": " + label);
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      run.trace = read_trace(trace);
      if (run.trace.count(until)) return run;
      die(prog + " ended before " + until);
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      die(prog + ": no " + until + " within 120 s");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  return run;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double first_value(const std::multimap<std::string, long long>& trace, const std::string& prefix) {
  for (const auto& [label, t] : trace) {
    if (label.rfind(prefix + " ", 0) == 0) return std::atof(label.c_str() + prefix.size() + 1);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const fs::path self_dir = fs::canonical("/proc/self/exe").parent_path();
  o.program = self_dir.parent_path() / "chiplore";
  o.bare = self_dir / "bare_webview";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) die(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--runs") o.runs = std::stoi(next());
    else if (arg == "--entries") o.entries = std::stoll(next());
    else if (arg == "--hands-per-entry") o.hands_per_entry = std::stoi(next());
    else if (arg == "--program") o.program = next();
    else if (arg == "--bare") o.bare = next();
    else if (arg == "--keep") o.keep = next();
    else die("unknown option " + arg);
  }
  if (o.runs < 1 || o.entries < 1) die("counts must be positive");
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    die("needs a display: run it as xvfb-run -a -s \"-screen 0 1400x900x24\" startup_bench");
  }

  const fs::path work =
      o.keep.empty() ? fs::temp_directory_path() / ("chiplore-startup-" + std::to_string(getpid())) : o.keep;
  bench::fill_data_home(work / "data", o.entries, o.hands_per_entry);
  const fs::path trace = work / "trace.txt";

  // One run of each first, so that both start from a warm file cache.
  run_once(o.program, work / "data", trace, "done", "dashboard-drawn");
  run_once(o.bare, work / "bare", trace, "load-finished", "load-finished");

  std::vector<double> to_load, to_dashboard, bare, roundtrip, parse_floor, first_trip, event_us, rss, rss_peak;
  for (int r = 0; r < o.runs; ++r) {
    const Run app = run_once(o.program, work / "data", trace, "done", "dashboard-drawn");
    const auto at = [&](const std::string& label) {
      auto it = app.trace.find(label);
      if (it == app.trace.end()) die("no " + label + " in the trace");
      return static_cast<double>(it->second - app.start_us) / 1000.0;
    };
    to_load.push_back(at("load-finished"));
    to_dashboard.push_back(at("dashboard-drawn"));
    roundtrip.push_back(first_value(app.trace, "dashboard_roundtrip_ms"));
    parse_floor.push_back(first_value(app.trace, "dashboard_parse_floor_ms"));
    first_trip.push_back(first_value(app.trace, "dashboard_roundtrip_first_ms"));
    event_us.push_back(first_value(app.trace, "event_latency_us"));
    rss.push_back(app.rss_mb);
    rss_peak.push_back(app.rss_peak_mb);
    const Run b = run_once(o.bare, work / "bare", trace, "load-finished", "load-finished");
    bare.push_back(static_cast<double>(b.trace.find("load-finished")->second - b.start_us) / 1000.0);
  }
  if (o.keep.empty()) fs::remove_all(work);

  const double dash = median(to_dashboard);
  const double base = median(bare);
  std::printf("runs=%d\nentries=%lld\n", o.runs, static_cast<long long>(o.entries));
  std::printf("start_to_load_ms=%.1f\n", median(to_load));
  std::printf("start_to_dashboard_ms=%.1f\n", dash);
  std::printf("bare_webview_ms=%.1f\n", base);
  std::printf("ratio_to_bare=%.2f\n", base > 0 ? dash / base : 0.0);
  std::printf("dashboard_roundtrip_ms=%.1f\n", median(roundtrip));
  std::printf("dashboard_parse_floor_ms=%.1f\n", median(parse_floor));
  const double floor = median(parse_floor);
  std::printf("roundtrip_to_parse=%.2f\n", floor > 0 ? median(roundtrip) / floor : 0.0);
  std::printf("dashboard_roundtrip_first_ms=%.1f\n", median(first_trip));
  std::printf("event_latency_us=%.0f\n", median(event_us));
  std::printf("rss_mb=%.1f\n", median(rss));
  std::printf("rss_peak_mb=%.1f\n", median(rss_peak));
  return 0;
}
