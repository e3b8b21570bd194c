// Every public sample file, split into hand blocks as the import splits
// them: no block may crash the parser, and a block may fail only in one of
// the three ways a hand fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hand_history_core/parser.hpp"

namespace fs = std::filesystem;
namespace hh = chiplore::hh;

namespace {

std::vector<std::string> blocks_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  std::vector<std::size_t> starts;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t at = pos == 0 && text.starts_with("\xEF\xBB\xBF") ? 3 : pos;
    if (text.compare(at, 17, "PokerStars Hand #") == 0) starts.push_back(pos);
    const std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  std::vector<std::string> blocks;
  if (starts.empty() || starts.front() != 0) blocks.push_back(text.substr(0, starts.empty() ? text.size() : starts[0]));
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
    blocks.push_back(text.substr(starts[i], end - starts[i]));
  }
  return blocks;
}

std::vector<fs::path> txt_files(const fs::path& dir) {
  std::vector<fs::path> out;
  if (!fs::is_directory(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file() && e.path().extension() == ".txt") out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct Tally {
  std::size_t ok = 0, failed = 0;
};

Tally parse_folder(const fs::path& dir) {
  Tally t;
  for (const fs::path& file : txt_files(dir)) {
    for (const std::string& block : blocks_of(file)) {
      for (bool ev : {false, true}) {
        hh::HandParser p;
        const auto r = hh::parse_hand(p, block, ev);
        if (ev) continue;
        if (r) {
          ++t.ok;
          EXPECT_EQ(r->results.size(), r->players.size()) << file;
          continue;
        }
        ++t.failed;
        const auto k = r.error().kind;
        EXPECT_TRUE(k == hh::ParseErrorKind::UnexpectedEnd || k == hh::ParseErrorKind::MissingHeader ||
                    k == hh::ParseErrorKind::Inconsistent)
            << file << ": " << r.error().message();
      }
    }
  }
  return t;
}

const fs::path kCorpus = CHIPLORE_CORPUS_DIR;

}  // namespace

TEST(Corpus, TournamentHandHistories) {
  if (!fs::is_directory(kCorpus / "fpdb-tour")) GTEST_SKIP() << "no sample files at " << kCorpus;
  const Tally t = parse_folder(kCorpus / "fpdb-tour");
  // One old file uses a header form this parser does not read; all else parses.
  EXPECT_EQ(t.failed, 1u);
  EXPECT_GE(t.ok, 60u);
  const Tally mtt = parse_folder(kCorpus / "hhsmithy" / "MultiTableTournament");
  EXPECT_GE(mtt.ok, 4u);
  EXPECT_EQ(mtt.failed, 0u);
}

TEST(Corpus, OtherSampleFilesNeverCrash) {
  if (!fs::is_directory(kCorpus)) GTEST_SKIP() << "no sample files at " << kCorpus;
  // Cash games and summaries are no tournament hands: they may only fail.
  parse_folder(kCorpus / "hhsmithy" / "CashGame");
  parse_folder(kCorpus / "fpdb-summaries");
}

TEST(Corpus, SplitKnockoutSample) {
  const fs::path file = kCorpus / "fpdb-tour" / "PLO-9max-USD-MTT-USD-200-50-15-201209.split.ko.txt";
  if (!fs::exists(file)) GTEST_SKIP() << "no sample file " << file;
  const auto blocks = blocks_of(file);
  ASSERT_EQ(blocks.size(), 1u);
  hh::HandParser p;
  const auto h = hh::parse_hand(p, blocks[0], false);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->tournament.tournament_type, 3);  // a bounty part, but no seat shows one
  EXPECT_DOUBLE_EQ(*h->tournament.buy_in.total, 265);
  ASSERT_EQ(h->bounty_awards.size(), 2u);
  EXPECT_DOUBLE_EQ(h->bounty_awards[0].amount, 25);
  EXPECT_EQ(h->winners.size(), 2u);
}
