// Writes a desktop data folder with a generated history of N tournament
// entries (support/dashboard_fill.hpp), for the window benchmarks that start
// the program on it themselves (bench/view_bench.mjs). A folder filled
// before is kept.
//
//   fill_data_home --dir DIR [--entries N] [--hands-per-entry N] [--recent K]
//
// --recent: that many of the entries are the finished ones of the last two
// days (default 0: every entry anywhere in the two years).
// Prints entries=N and data_home=DIR.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "support/dashboard_fill.hpp"

int main(int argc, char** argv) {
  // --recent is this program's own; the others are the fill's options.
  std::vector<char*> rest{argv[0]};
  long long recent = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--recent" && i + 1 < argc) {
      recent = std::stoll(argv[++i]);
    } else {
      rest.push_back(argv[i]);
    }
  }
  const auto o =
      chiplore::bench::parse_fill_options(static_cast<int>(rest.size()), rest.data(), 1, true);
  if (o.dir.empty() || recent < 0) {
    std::fprintf(stderr, "fill_data_home: --dir names the data folder to write; --recent is a count\n");
    return 2;
  }
  chiplore::bench::fill_data_home(o.dir, o.entries, o.hands_per_entry, recent);
  std::printf("entries=%lld\ndata_home=%s\n", static_cast<long long>(o.entries), o.dir.c_str());
  return 0;
}
