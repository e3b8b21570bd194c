// summary_dump --hero NAME FILE...: reads each tournament-summary file as the
// import does and prints "file<TAB>json" per file, then files=N seconds=S.
// summary_dump --stress BYTES: times one long text without digits and one of
// place lines whose country never closes, and prints stress_bytes=N
// stress_seconds=S and unclosed_bytes=N unclosed_seconds=S.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "chiplore/utf8.hpp"
#include "tournament_summary_core/parser.hpp"

namespace {

int usage() {
  std::cerr << "usage: summary_dump --hero NAME FILE...\n       summary_dump --stress BYTES\n";
  return 2;
}

bool read_bytes(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

int stress(std::size_t bytes) {
  std::string text = "PokerStars Tournament #, No Limit Hold'em\nBuy-In: free\n";
  const std::string_view filler =
      "Total Prize Pool: You finished in Tournament started [ ET] USD added to the prize pool by PokerStars "
      "Hero (Canada), x\n\n \n";
  while (text.size() < bytes) text += filler;
  const auto start = std::chrono::steady_clock::now();
  const std::string json = chiplore::tsum::parse_summary_json(text, "Hero");
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("stress_bytes=%zu stress_seconds=%.3f json_bytes=%zu\n", text.size(), took.count(), json.size());

  // The player's place line repeated with a country that never closes.
  std::string unclosed = "You finished in 5th place.\n";
  while (unclosed.size() < bytes) unclosed += "  5: Hero (Canada\n";
  const auto unclosed_start = std::chrono::steady_clock::now();
  const std::string unclosed_json = chiplore::tsum::parse_summary_json(unclosed, "Hero");
  const std::chrono::duration<double> unclosed_took = std::chrono::steady_clock::now() - unclosed_start;
  std::printf("unclosed_bytes=%zu unclosed_seconds=%.3f json_bytes=%zu\n", unclosed.size(), unclosed_took.count(),
              unclosed_json.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--stress") return stress(std::strtoull(std::string(args[1]).c_str(), nullptr, 10));
  if (args.size() < 2 || args[0] != "--hero") return usage();
  const std::string hero(args[1]);

  const auto start = std::chrono::steady_clock::now();
  std::size_t files = 0;
  int failures = 0;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::filesystem::path path(args[i]);
    std::string bytes;
    if (!read_bytes(path, bytes)) {
      std::cerr << "failed to read " << path.string() << "\n";
      ++failures;
      continue;
    }
    // cp1252 files are not UTF-8: their odd bytes become U+FFFD. The parser
    // skips leading byte-order marks itself.
    const std::string text = chiplore::utf8::to_valid(bytes);
    const std::string json = chiplore::tsum::parse_summary_json(text, hero);
    std::cout << path.filename().string() << '\t' << json << '\n';
    ++files;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::cout << "files=" << files << " seconds=" << took.count() << '\n';
  return failures == 0 ? 0 : 1;
}
