// hand_parse_bench [--repeat N] [--dump] PATH...
//
// Parses every hand block of the given files (folders are walked for ".txt")
// with EV computation off and prints, as its last line,
//   hands=N failed=N warnings=N bytes=N seconds=S hands_per_s=R mb_per_s=R
// where the counts cover all repeats and only the parsing is timed. With
// --dump it first prints one JSON object per block of the input.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "hand_history_core/parser.hpp"

namespace fs = std::filesystem;
using chiplore::hh::HandParser;
using chiplore::hh::parse_hand;

namespace {

// Gathers the input paths, loads each file whole, cuts the texts into hand blocks, and then parses
// the blocks as often as asked. Loading, splitting and the optional dump all finish before the
// clock starts. The blocks are views into the loaded texts, so the list of files must stay
// unchanged while they are in use.
struct InputFile {
  std::string path;
  std::string text;
  // Views into text of the same object; changing or moving text can leave them dangling.
  std::vector<std::string_view> blocks;
};

constexpr std::string_view kHandStart = "PokerStars Hand #";

// Blocks start at lines that begin with the hand header; text before the
// first header is a block of its own unless it is only white space.
std::vector<std::string_view> split_blocks(std::string_view text) {
  // Drops a UTF-8 byte order mark, which would otherwise hide a header on the first line and
  // become a block of its own.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::size_t> starts;
  for (std::size_t pos = 0; pos < text.size();) {
    // pos is at a line start here, so the header text in the middle of a line doesn't open a
    // block.
    if (text.substr(pos).starts_with(kHandStart)) starts.push_back(pos);
    const std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  std::vector<std::string_view> blocks;
  // Without a header the whole text counts as the part before the first one, and becomes a single
  // block unless blank.
  const std::size_t first = starts.empty() ? text.size() : starts.front();
  if (text.substr(0, first).find_first_not_of(" \t\r\n") != std::string_view::npos) {
    blocks.push_back(text.substr(0, first));
  }
  for (std::size_t i = 0; i < starts.size(); ++i) {
    // A block runs to the next header or the end of the text: headers at 0 and 900 in 1500 bytes
    // give blocks of 900 and 600.
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
    blocks.push_back(text.substr(starts[i], end - starts[i]));
  }
  return blocks;
}

bool read_file(const fs::path& path, std::string& out) {
  // Binary mode keeps line endings as they are in the file, so byte counts match the input.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Adds to out and returns false if the path is neither a folder nor a regular file, or if walking
// the folder fails. The ".txt" filter applies to folders only; a file named directly is taken
// whatever its extension.
bool collect(const fs::path& arg, std::vector<fs::path>& out) {
  std::error_code ec;
  if (fs::is_directory(arg, ec)) {
    for (auto it = fs::recursive_directory_iterator(arg, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_regular_file(ec) && it->path().extension() == ".txt") out.push_back(it->path());
    }
    return !ec;
  }
  if (fs::is_regular_file(arg, ec)) {
    out.push_back(arg);
    return true;
  }
  return false;
}

// Parses the block with a parser of its own, apart from the timed run. A failed block carries the
// same keys as a parsed one, with null for the hand's fields, so each line has the same shape.
nlohmann::ordered_json dump_block(const std::string& file, std::string_view block) {
  HandParser parser;
  auto result = parse_hand(parser, block, false);
  nlohmann::ordered_json j;
  j["file"] = file;
  j["ok"] = result.has_value();
  j["error"] = result ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(result.error().message());
  if (result) {
    const auto& h = *result;
    j["hand_id"] = h.hand_id;
    j["tournament_id"] = h.tournament.tournament_id;
    j["table_id"] = h.table_id ? nlohmann::ordered_json(*h.table_id) : nlohmann::ordered_json(nullptr);
    j["big_blind"] = h.tournament.big_blind ? nlohmann::ordered_json(*h.tournament.big_blind) : nlohmann::ordered_json(nullptr);
    j["players"] = h.players.size();
    // The name comes from the player flagged as hero, the net chips from the separate h.hero;
    // either can be null without the other.
    const chiplore::hh::HandPlayer* hero = nullptr;
    for (const auto& p : h.players) {
      if (p.is_hero) hero = &p;
    }
    j["hero"] = hero ? nlohmann::ordered_json(hero->name) : nlohmann::ordered_json(nullptr);
    j["hero_net_chips"] = h.hero ? nlohmann::ordered_json(h.hero->result.net_chips) : nlohmann::ordered_json(nullptr);
    j["winners"] = h.winners;
    j["actions"] = h.actions.size();
  } else {
    // Keep this list in step with the keys set in the branch above.
    for (const char* key : {"hand_id", "tournament_id", "table_id", "big_blind", "players", "hero",
                            "hero_net_chips", "winners", "actions"}) {
      j[key] = nullptr;
    }
  }
  j["warnings"] = parser.warnings.size();
  return j;
}

int usage() {
  std::cerr << "usage: hand_parse_bench [--repeat N] [--dump] PATH...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long repeat = 1;
  bool dump = false;
  std::vector<fs::path> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--dump") {
      dump = true;
    } else if (arg == "--repeat") {
      if (++i >= argc) return usage();
      const std::string_view n = argv[i];
      const auto [ptr, ec] = std::from_chars(n.data(), n.data() + n.size(), repeat);
      // The number must use up the whole argument and be at least 1.
      if (ec != std::errc() || ptr != n.data() + n.size() || repeat < 1) return usage();
    } else if (arg.starts_with("--")) {
      return usage();
    } else if (!collect(fs::path(arg), paths)) {
      std::cerr << "cannot read " << arg << "\n";
      return 1;
    }
  }
  // Also reached when the given folders hold no ".txt" file.
  if (paths.empty()) return usage();
  // Folder walks promise no order; sorting makes the dump and the parsing order repeatable.
  std::sort(paths.begin(), paths.end());

  std::vector<InputFile> files;
  files.reserve(paths.size());
  for (const fs::path& path : paths) {
    InputFile f;
    f.path = path.string();
    if (!read_file(path, f.text)) {
      std::cerr << "cannot read " << f.path << "\n";
      return 1;
    }
    files.push_back(std::move(f));
  }
  // Split only once all files are in their final place: moving a short string copies its
  // characters, which would leave earlier views pointing at the old object.
  for (InputFile& f : files) f.blocks = split_blocks(f.text);

  if (dump) {
    for (const InputFile& f : files) {
      for (std::string_view block : f.blocks) {
        // Bytes that aren't valid UTF-8 are replaced in the output; the default handler would
        // throw on them.
        std::cout << dump_block(f.path, block).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << '\n';
      }
    }
  }

  std::size_t hands = 0, failed = 0, warnings = 0, bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (long r = 0; r < repeat; ++r) {
    for (const InputFile& f : files) {
      for (std::string_view block : f.blocks) {
        // A new parser for each block keeps its warnings to that block, so adding up the sizes
        // counts none twice. Its construction is part of the measured time.
        HandParser parser;
        auto result = parse_hand(parser, block, false);
        ++hands;
        if (!result) ++failed;
        warnings += parser.warnings.size();
        bytes += block.size();
      }
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Guards the division when the clock shows no elapsed time.
  const double per_s = seconds > 0 ? static_cast<double>(hands) / seconds : 0.0;
  const double mb_s = seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0.0;
  std::printf("hands=%zu failed=%zu warnings=%zu bytes=%zu seconds=%.6f hands_per_s=%.1f mb_per_s=%.2f\n", hands,
              failed, warnings, bytes, seconds, per_s, mb_s);
  return 0;
}
