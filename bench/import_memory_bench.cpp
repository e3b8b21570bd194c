// The memory of importing one long hand-history file, as the program's
// manual import does it (plan, then the worker thread): generates a file of
// about 300 MB (235,000 hands by default) in a folder of its own, imports it
// into a fresh database and prints the process's peak resident memory
// during the import and its resident memory once the import is done.
//
// import_memory_bench [--hands N] [--dir DIR]   (DIR is emptied first and removed after)
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "chiplore/large_buffers.hpp"
#include "db/database.hpp"
#include "ingest/event_sink.hpp"
#include "support/history_generator.hpp"
#include "support/manual_import.hpp"

using namespace chiplore;
namespace fs = std::filesystem;

namespace {

// A figure of /proc/self/status in MiB ("VmHWM", "VmRSS", "RssAnon").
double status_mib(std::string_view key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':') {
      return std::strtod(line.c_str() + key.size() + 1, nullptr) / 1024.0;
    }
  }
  return 0;
}

// Starts the peak (VmHWM) again from the memory resident now.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct NoEvents : ingest::EventSink {
  Result<void> emit(std::string_view, std::string_view) override { return {}; }
};

int usage() {
  std::fprintf(stderr, "usage: import_memory_bench [--hands N] [--dir DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  chiplore::keep_large_buffers_for_reuse();  // as the program does at start
  long hands = 235'000;
  fs::path dir = fs::temp_directory_path() / fmt::format("import-memory-bench-{}", ::getpid());
  if (argc % 2 == 0) return usage();
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view key = argv[i], value = argv[i + 1];
    if (key == "--hands") {
      const auto r = std::from_chars(value.data(), value.data() + value.size(), hands);
      if (r.ec != std::errc() || r.ptr != value.data() + value.size() || hands < 100) return usage();
    } else if (key == "--dir") {
      dir = value;
    } else {
      return usage();
    }
  }
  fs::remove_all(dir);

  // Tournaments of 100 hands, each on two tables, all in one file.
  bench::HistoryOptions history;
  history.out = dir / "history";
  history.tournaments = hands / 100;
  history.hands = 100;
  history.hero = "MemoryHero";
  history.one_file = true;
  const auto made = bench::write_history(history);
  const fs::path file = history.out / "hand-histories" / "HH all tables.txt";
  std::printf("file_mb=%.1f\nhands_in_file=%ld\n", static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0),
              made.hands);

  // Only the hand history: the summaries are small files of their own.
  const fs::path summaries = dir / "no-summaries";
  fs::create_directories(summaries);
  auto db = db::open_database(dir / "import.sqlite3");
  if (!db) {
    std::fprintf(stderr, "import_memory_bench: %s\n", db.error().chain().c_str());
    return 1;
  }

  const double before_mib = status_mib("VmRSS");
  reset_peak();
  const auto run = bench::run_manual_import(*db, history.hero, (history.out / "hand-histories").string(),
                                            summaries.string(), "all", std::make_shared<NoEvents>());
  const models::ImportProgress& done = run.done;

  std::printf("rss_before_mb=%.1f\n", before_mib);
  std::printf("peak_rss_mb=%.1f\n", status_mib("VmHWM"));
  std::printf("rss_after_mb=%.1f\n", status_mib("VmRSS"));
  std::printf("anon_rss_after_mb=%.1f\n", status_mib("RssAnon"));
  std::printf("hands_imported=%u\nerrors=%zu\nseconds=%.2f\n", done.summary.hands_imported,
              done.summary.errors.size(), run.seconds);
  for (const std::string& error : done.summary.errors) std::fprintf(stderr, "error: %s\n", error.c_str());
  fs::remove_all(dir);
  return done.summary.errors.empty() && done.summary.hands_imported == static_cast<unsigned>(made.hands) ? 0 : 1;
}
