// What the command layer adds to a call: the dashboard through the
// dispatcher (arguments read, body run, JSON text out) against building and
// serialising it directly, and the round trip of a small command.
//
//   command_bench [--entries N] [--hands-per-entry N] [--runs N] [--gap-ms N]
//
// --entries: tournament entries in the database (default 10,000), filled as
// dashboard_bench fills its database. --runs: timed repetitions of each
// dashboard measure, interleaved (default 21). --gap-ms: a pause before each
// timed measure (default 0, back to back); the page asks for the dashboard
// at most every few hundred milliseconds, and work a call leaves behind
// (freeing its snapshot) is done in such a pause. --db PATH: measure that
// database (one dashboard_bench --dir made) instead of filling a new one;
// only its configuration is written.
//
// Prints name=value lines: dispatch_get_dashboard_ms and direct_dashboard_ms
// (medians: the call through the dispatcher, and build plus serialise
// alone), dispatch_overhead_ms (the median of the differences
// of each interleaved pair: on a busy machine two medians of a 70 ms call
// differ by more than the dispatcher costs), dispatch_small_us (get_import_progress round trip),
// dashboard_json_bytes. Target: the dispatcher adds under 1 ms to any command.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "app/app_state.hpp"
#include "app/dispatcher.hpp"
#include "app/worker_pool.hpp"
#include "chiplore/large_buffers.hpp"
#include "db/accounting.hpp"
#include "db/config_store.hpp"
#include "db/dashboard.hpp"
#include "db/import_log.hpp"
#include "models/dashboard.hpp"
#include "support/dashboard_fill.hpp"
#include "support/die.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using chiplore::bench::die;
using chiplore::bench::must;

// Events go nowhere: no command measured here sends one.
class NullSink : public chiplore::ingest::EventSink {
 public:
  chiplore::Result<void> emit(std::string_view, std::string_view) override { return {}; }
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

template <class F>
double elapsed_ms(F&& body) {
  const auto t0 = Clock::now();
  body();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  chiplore::keep_large_buffers_for_reuse();  // as the program does at start
  namespace app = chiplore::app;
  // --gap-ms is this program's own; the rest are the fill options.
  std::chrono::milliseconds gap{0};
  fs::path existing;
  std::vector<char*> fill_args;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "--gap-ms" || arg == "--db") && i + 1 >= argc) die(std::string(arg) + " needs a value");
    if (arg == "--gap-ms") {
      gap = std::chrono::milliseconds(std::max(0, std::atoi(argv[++i])));
    } else if (arg == "--db") {
      existing = argv[++i];
    } else {
      fill_args.push_back(argv[i]);
    }
  }
  const chiplore::bench::FillOptions o = chiplore::bench::parse_fill_options(
      static_cast<int>(fill_args.size()), fill_args.data(), 21, false);
  const fs::path dir = fs::temp_directory_path() / fmt::format("command-bench-{}", ::getpid());
  fs::create_directories(dir);
  {
    auto db = must(chiplore::db::open_database(existing.empty() ? dir / "chiplore.sqlite3" : existing), "open");
    chiplore::models::AppConfig config;
    config.hero_name = "Hero";
    config.base_currency = "EUR";
    config.watcher_enabled = false;
    must(chiplore::db::save_config_row(db, config), "save config");
    if (existing.empty()) {
      chiplore::bench::fill_dashboard_database(db, o.entries, o.hands_per_entry);
      must(chiplore::db::recompute_all_accounting_dates(db), "accounting days");
      for (int i = 0; i < 100; ++i) {
        must(chiplore::db::add_import_event(db, "hand_history", "/hh/file.txt", "ok", "imported 20 hands"), "event");
      }
    }

    app::AppState state = app::make_app_state(db);
    auto sink = std::make_shared<NullSink>();
    app::WorkerPool pool(1);
    app::Dispatcher dispatcher(app::CommandContext{state, sink, dir}, pool);
    auto call = [&](std::string_view name) {
      std::optional<app::CommandReply> reply;
      dispatcher.dispatch(name, "{}", [&](app::CommandReply r) { reply = std::move(r); });
      if (!reply || !reply->ok) die(fmt::format("{} failed: {}", name, reply ? reply->body : "no answer"));
      return std::move(reply->body);
    };

    // Interleaved, so both measures see the same state of the machine.
    std::vector<double> through, direct;
    std::size_t bytes = 0;
    call("get_dashboard");  // warm the page cache and the statements
    for (int i = 0; i < o.runs; ++i) {
      std::this_thread::sleep_for(gap);
      through.push_back(elapsed_ms([&] { bytes = call("get_dashboard").size(); }));
      std::this_thread::sleep_for(gap);
      direct.push_back(elapsed_ms([&] {
        auto snapshot = must(chiplore::db::build_dashboard(state.db), "build_dashboard");
        bytes = std::max(bytes, chiplore::models::serialize_dashboard(snapshot).size());
      }));
    }

    constexpr int kSmallCalls = 20'000;
    std::vector<double> small;
    for (int round = 0; round < 5; ++round) {
      small.push_back(elapsed_ms([&] {
                        for (int i = 0; i < kSmallCalls; ++i) (void)call("get_import_progress");
                      }) *
                      1000.0 / kSmallCalls);
    }

    const double through_ms = median(through);
    const double direct_ms = median(direct);
    std::printf("entries=%lld\n", static_cast<long long>(o.entries));
    std::printf("dashboard_json_bytes=%zu\n", bytes);
    std::printf("dispatch_get_dashboard_ms=%.2f\n", through_ms);
    std::printf("direct_dashboard_ms=%.2f\n", direct_ms);
    std::vector<double> differences;
    for (std::size_t i = 0; i < through.size(); ++i) differences.push_back(through[i] - direct[i]);
    std::printf("dispatch_overhead_ms=%.3f\n", median(differences));
    std::printf("dispatch_small_us=%.2f\n", median(small));
    pool.stop();
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
