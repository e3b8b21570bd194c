// Runs the real plan and import over a player's two folders on a background
// worker, as the application does, with progress on standard error; then
// prints the run's ImportSummary JSON and one line of figures.
//
// import_bench --hero NAME --hh DIR --ts DIR --db PATH [--range all|30d|90d|1y]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "ingest/event_sink.hpp"
#include "support/manual_import.hpp"

using namespace chiplore;

namespace {

// The process's resident memory that is not file-backed, in KiB: the
// database's memory-mapped pages count in the peak RSS but are page cache.
long anon_rss_kib() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  long kib = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, "RssAnon:", 8) == 0) kib = std::strtol(line + 8, nullptr, 10);
  }
  std::fclose(f);
  return kib;
}

// Progress to standard error, at most a few lines a second; keeps the run's total.
class ProgressPrinter : public ingest::EventSink {
 public:
  Result<void> emit(std::string_view event, std::string_view payload) override {
    std::lock_guard lock(mutex_);
    peak_anon_kib_ = std::max(peak_anon_kib_, anon_rss_kib());
    if (event == ingest::kDataUpdatedEvent) {
      summary_ = std::string(payload);
      return {};
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(250)) return {};
    last_ = now;
    auto doc = json::parse(payload);
    if (!doc) return {};
    auto number = [&](std::string_view key) -> unsigned long long {
      const json::Value* v = doc->find(key);
      return v != nullptr && v->is_number() ? v->as_unsigned() : 0;
    };
    const json::Value* s = doc->find("summary");
    const json::Value* hands = s != nullptr ? s->find("handsImported") : nullptr;
    std::fprintf(stderr, "progress files=%llu/%llu hands=%llu\n", number("filesProcessed"), number("filesTotal"),
                 hands != nullptr ? static_cast<unsigned long long>(hands->as_unsigned()) : 0ULL);
    return {};
  }
  std::string summary() const {
    std::lock_guard lock(mutex_);
    return summary_;
  }
  long peak_anon_kib() const {
    std::lock_guard lock(mutex_);
    return peak_anon_kib_;
  }

 private:
  mutable std::mutex mutex_;
  std::chrono::steady_clock::time_point last_{};
  std::string summary_;
  long peak_anon_kib_ = 0;
};

int usage() {
  std::fprintf(stderr, "usage: import_bench --hero NAME --hh DIR --ts DIR --db PATH [--range all|30d|90d|1y]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string hero, hh, ts, db_path, range = "all";
  if (argc % 2 == 0) return usage();
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view key = argv[i];
    const std::string value = argv[i + 1];
    if (key == "--hero") hero = value;
    else if (key == "--hh") hh = value;
    else if (key == "--ts") ts = value;
    else if (key == "--db") db_path = value;
    else if (key == "--range") range = value;
    else return usage();
  }
  if (hero.empty() || hh.empty() || ts.empty() || db_path.empty()) return usage();
  if (range != "all" && range != "30d" && range != "90d" && range != "1y") return usage();

  auto db = db::open_database(db_path);
  if (!db) {
    std::fprintf(stderr, "import_bench: %s\n", db.error().chain().c_str());
    return 1;
  }
  auto printer = std::make_shared<ProgressPrinter>();
  const auto run = bench::run_manual_import(*db, hero, hh, ts, range, printer);
  const double seconds = run.seconds;
  const models::ImportProgress& done = run.done;
  rusage usage_now{};
  getrusage(RUSAGE_SELF, &usage_now);
  const double peak_mb = static_cast<double>(usage_now.ru_maxrss) / 1024.0;
  std::printf("%s\n", printer->summary().c_str());
  std::printf("peak_anon_rss_mb=%.1f\n", static_cast<double>(printer->peak_anon_kib()) / 1024.0);
  std::printf("files=%u hands=%u summaries=%u errors=%zu seconds=%.3f hands_per_s=%.0f peak_rss_mb=%.1f\n",
              done.summary.files_seen, done.summary.hands_imported, done.summary.summaries_imported,
              done.summary.errors.size(), seconds,
              seconds > 0 ? static_cast<double>(done.summary.hands_imported) / seconds : 0.0, peak_mb);
  return 0;
}
