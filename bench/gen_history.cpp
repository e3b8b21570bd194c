// Writes a made-up player's PokerStars folders (see support/history_generator.hpp),
// for benchmarks and smoke runs of the import.
//
// gen_history --out DIR --tournaments N --hands-per-tournament M --hero NAME [--seed S] [--one-file]
#include <charconv>
#include <cstdio>
#include <string_view>

#include "support/history_generator.hpp"

namespace {

// Turns the command line into history options, has write_history produce the files, and prints the
// counts it returns. Numbers must be whole, non-negative decimals: "12x" is refused because
// parsing stops before the end of the text. The first bad option ends the loop, and the program
// then prints its usage and exits with 2.
bool parse_long(std::string_view text, long& out) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && out >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  chiplore::bench::HistoryOptions o;
  long seed = 1;
  bool ok = true;
  for (int i = 1; i < argc && ok; ++i) {
    const std::string_view key = argv[i];
    // The one option without a value, so it is handled before the check that a value follows.
    if (key == "--one-file") {
      o.one_file = true;
      continue;
    }
    if (i + 1 == argc) {
      ok = false;
      break;
    }
    const std::string_view value = argv[++i];
    if (key == "--out") o.out = value;
    else if (key == "--tournaments") ok &= parse_long(value, o.tournaments);
    else if (key == "--hands-per-tournament") ok &= parse_long(value, o.hands);
    else if (key == "--hero") o.hero = value;
    else if (key == "--seed") ok &= parse_long(value, seed);
    else ok = false;
  }
  // Hands per tournament must be at least 1, although parse_long alone would let 0 through.
  if (!ok || o.out.empty() || o.hero.empty() || o.hands < 1) {
    std::fprintf(stderr,
                 "usage: gen_history --out DIR --tournaments N --hands-per-tournament M --hero NAME [--seed S] "
                 "[--one-file]\n");
    return 2;
  }
  o.seed = static_cast<std::uint64_t>(seed);
  const auto made = chiplore::bench::write_history(o);
  std::printf("tournaments=%ld hands=%ld\n", made.tournaments, made.hands);
  return 0;
}
