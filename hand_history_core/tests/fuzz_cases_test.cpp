// Inputs that once troubled the parser, or that are built to: long runs of
// white space before a word that a pattern waits for, deep lines, stray
// bytes. Each must parse (or fail in one of the three ways) without crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hand_history_core/parser.hpp"

namespace fs = std::filesystem;
namespace hh = chiplore::hh;

namespace {

// Runs the block with and without the EV step, since odd cards or amounts may get through parsing
// and cause trouble only there. Either outcome is accepted as long as it is well formed: one
// result per player, or one of the three kinds of failure.
void expect_sound(const std::string& block, const std::string& what) {
  for (bool ev : {false, true}) {
    // A new parser for each run, so nothing left over from one can help or spoil the next.
    hh::HandParser p;
    const auto r = hh::parse_hand(p, block, ev);
    if (r) {
      EXPECT_EQ(r->results.size(), r->players.size()) << what;
      continue;
    }
    const auto k = r.error().kind;
    EXPECT_TRUE(k == hh::ParseErrorKind::UnexpectedEnd || k == hh::ParseErrorKind::MissingHeader ||
                k == hh::ParseErrorKind::Inconsistent)
        << what << ": " << r.error().message();
  }
}

// Ends in a newline after the hole cards marker, so text appended by a case starts a line of its
// own.
const std::string kHead =
    "PokerStars Hand #1: Tournament #2, $1+$1 USD Hold'em No Limit - Level I (10/20) - 2024/01/05 20:00:00 ET\n"
    "Table '2 1' 9-max Seat #1 is the button\n"
    "Seat 1: Ann (1000 in chips)\n"
    "*** HOLE CARDS ***\n";

}  // namespace

TEST(FuzzCases, SavedInputs) {
  const fs::path dir = fs::path(HH_FIXTURE_DIR).parent_path() / "fuzz_cases";
  for (const auto& e : fs::directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().filename() == ".keep") continue;
    // Binary mode keeps carriage returns and stray bytes as they were saved.
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    expect_sound(s.str(), e.path().filename().string());
  }
}

TEST(FuzzCases, BuiltInputs) {
  // Long enough for slow matching to show: a pattern that tries again from each blank and runs to
  // the end of them takes about 20000 * 20000 / 2 = 200 million steps.
  const std::string spaces(20000, ' ');
  // In the huge numbers the bet has more digits than a 64-bit integer holds, and the collected
  // amount, 10^400, lies beyond the largest double of about 1.8 * 10^308.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"spaces before a bounty word", kHead + "A" + spaces + "x wins $5 for eliminating B\n"},
      {"spaces before a split", kHead + "A" + spaces + "x split $5 for eliminating B\n"},
      {"colons", kHead + std::string(20000, ':') + " folds\n"},
      {"colon and spaces", kHead + "A:" + spaces + "x:" + spaces + "calls 5\n"},
      {"header spaces", "PokerStars Hand #1: Tournament #2, A" + spaces + "- Level I (1/2) - x\n"},
      {"brackets", kHead + "*** TURN *** [" + std::string(20000, '[') + "] [Ah\n"},
      {"shows", kHead + "*** SHOW DOWN ***\n" + "A: shows [Ah" + spaces + "Kd] (" + spaces + "\n"},
      {"stray bytes", kHead + "\xFF\xFE\xC3 Ann: calls 5\x80\n\xED\xA0\x80: folds\n"},
      {"lone carriage returns", kHead + "Ann: calls 5\rAnn: folds\r\r"},
      {"nul bytes", kHead + std::string("Ann: calls 5\0\0 and is all-in\n", 31)},
      {"huge numbers", kHead + "Ann: bets 99999999999999999999999999999999999999\n"
                               "Ann collected 1" + std::string(400, '0') + " from pot\n"},
  };
  for (const auto& [what, block] : cases) expect_sound(block, what);
}
