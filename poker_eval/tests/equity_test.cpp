/*
 * Checks exact equity against results counted by hand and against a slow walk over every board,
 * and checks that bad input gives an empty result. The fast and slow sides are handed the same
 * tables, so their agreement speaks for how boards are counted and shared out, not for how hands
 * are ranked. Shares are read by player position, in the order the hole cards were passed. No test
 * relies on an earlier one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "poker_eval/equity.hpp"
#include "reference.hpp"

namespace chiplore::eval {
namespace {

// value() throws on text that is not a card, so a mistyped card stops the test instead of becoming
// some other card.
HoleCards hole(const char* a, const char* b) { return {read_card(a).value(), read_card(b).value()}; }

// Keeps the order, length and duplicates it is given, so it can also build the boards that must be
// refused.
std::vector<CardIndex> board(std::initializer_list<const char*> texts) {
  std::vector<CardIndex> out;
  for (const char* t : texts) out.push_back(read_card(t).value());
  return out;
}

// Each board hands out exactly 1 in total, whole or in k parts of 1/k, so the averages over all
// boards add up to 1 too. The tolerance absorbs the rounding of parts such as thirds.
void expect_shares_sum_to_one(const std::vector<EquityShare>& shares) {
  double total = 0;
  for (const auto& s : shares) total += s.win + s.tie;
  EXPECT_NEAR(total, 1.0, 1e-12);
}

TEST(EquityExactTest, RejectsBadInput) {
  const auto t = equity_tables();
  // A valid pair of hands, so that in the cases using it only the board or the tables can be the
  // reason for refusal.
  const std::vector<HoleCards> two = {hole("Ac", "Kd"), hole("Qh", "Qs")};
  std::vector<HoleCards> eleven;
  // Player p gets cards 2p and 2p + 1, so the eleven hands use cards 0 to 21 without a repeat and
  // only the number of players is wrong.
  for (int p = 0; p < 11; ++p) eleven.push_back({static_cast<CardIndex>(2 * p), static_cast<CardIndex>(2 * p + 1)});
  struct Case {
    const char* what;
    std::shared_ptr<const EquityTables> tables;
    std::vector<HoleCards> players;
    std::vector<CardIndex> board;
  };
  const std::vector<Case> cases = {
      {"one player", t, {hole("Ac", "Kd")}, {}},
      {"eleven players", t, eleven, {}},
      {"one board card", t, two, board({"2c"})},
      {"two board cards", t, two, board({"2c", "3c"})},
      {"six board cards", t, two, board({"2c", "3c", "4c", "5c", "6c", "7c"})},
      {"card 52", t, {hole("Ac", "Kd"), {read_card("Qh").value(), CardIndex{52}}}, {}},
      {"board card 52", t, two, {0, 1, 52}},
      {"repeated hole card", t, {hole("Ac", "Kd"), hole("Ac", "Qs")}, {}},
      {"hole card on the board", t, two, board({"Kd", "2c", "3c"})},
      {"repeated board card", t, two, board({"2c", "2c", "3c"})},
      {"no tables", nullptr, two, {}},
  };
  for (const auto& c : cases) EXPECT_TRUE(equity_exact(c.tables, c.players, c.board).empty()) << c.what;
}

TEST(EquityExactTest, AceKingAgainstQueensPreflopMatchesEveryBoard) {
  const auto t = equity_tables();
  const std::vector<HoleCards> players = {hole("Ac", "Kd"), hole("Qh", "Qs")};
  const auto fast = equity_exact(t, players, {});
  const auto slow = reference::equity_by_every_board(*t, players, {});
  ASSERT_EQ(fast.size(), 2u);
  // Equality can be exact here: with two players a board adds 1 or 0.5, which doubles sum without
  // rounding, and both sides then divide by the same count.
  EXPECT_EQ(fast, slow);
  // Shares are whole counts out of C(48, 5) boards.
  for (const auto& s : fast) {
    EXPECT_NEAR(s.win * 1'712'304, std::round(s.win * 1'712'304), 1e-6);
    // A tied board adds a half to each player, so the tie share has to be doubled before it is a
    // whole count.
    EXPECT_NEAR(s.tie * 2 * 1'712'304, std::round(s.tie * 2 * 1'712'304), 1e-6);
  }
  EXPECT_GT(fast[1].win, fast[0].win);
  EXPECT_GT(fast[0].tie, 0.0);
  EXPECT_EQ(fast[0].tie, fast[1].tie);
  expect_shares_sum_to_one(fast);
}

TEST(EquityExactTest, CompleteBoardGivesOneBoard) {
  const auto t = equity_tables();
  // Sole winner.
  auto shares = equity_exact(t, {hole("Ac", "Ad"), hole("Kc", "Kd"), hole("7s", "2d")}, board({"Ah", "9c", "5d", "3s", "Jh"}));
  ASSERT_EQ(shares.size(), 3u);
  // Three aces beat the pair of kings, and the third hand has only ace high.
  EXPECT_EQ(shares[0], (EquityShare{1.0, 0.0}));
  EXPECT_EQ(shares[1], (EquityShare{0.0, 0.0}));
  EXPECT_EQ(shares[2], (EquityShare{0.0, 0.0}));
  // The board plays for everyone: four-way split.
  shares = equity_exact(t, {hole("2c", "3d"), hole("4c", "5d"), hole("2h", "3s"), hole("6c", "7d")},
                        board({"As", "Ks", "Qs", "Js", "Ts"}));
  ASSERT_EQ(shares.size(), 4u);
  for (const auto& s : shares) EXPECT_EQ(s, (EquityShare{0.0, 0.25}));
  // Three ways: a third each, to the last bit.
  shares = equity_exact(t, {hole("2c", "3d"), hole("4c", "5d"), hole("2h", "3s")}, board({"As", "Ks", "Qs", "Js", "Ts"}));
  ASSERT_EQ(shares.size(), 3u);
  // With a single board, 1/3 is added to zero and divided by 1, so nothing is rounded a second
  // time and exact equality holds.
  for (const auto& s : shares) EXPECT_EQ(s, (EquityShare{0.0, 1.0 / 3.0}));
  // Two of three share the best hand; the third gets nothing.
  shares = equity_exact(t, {hole("Ac", "Kd"), hole("Ah", "Ks"), hole("Qc", "Qd")}, board({"As", "Kc", "7h", "4d", "2s"}));
  // Both ace-king hands make aces and kings with the seven as kicker, which beats the pair of
  // queens.
  EXPECT_EQ(shares[0], (EquityShare{0.0, 0.5}));
  EXPECT_EQ(shares[1], (EquityShare{0.0, 0.5}));
  EXPECT_EQ(shares[2], (EquityShare{0.0, 0.0}));
}

// Four hole cards and four board cards leave 52 - 8 = 44 rivers.
TEST(EquityExactTest, TurnBoardHeadsUpCountsFortyFourRivers) {
  const auto t = equity_tables();
  const auto shares = equity_exact(t, {hole("Ah", "Kh"), hole("Qc", "Qd")}, board({"2h", "7h", "9c", "Js"}));
  ASSERT_EQ(shares.size(), 2u);
  expect_shares_sum_to_one(shares);
  // Nine hearts and six aces or kings win for the first hand out of 44 rivers.
  EXPECT_DOUBLE_EQ(shares[0].win, 15.0 / 44.0);
  // The other 44 - 15 = 29 rivers leave the queens ahead, and no river ties, so the two win shares
  // make up the whole.
  EXPECT_DOUBLE_EQ(shares[1].win, 29.0 / 44.0);
}

// Boards chosen for flushes, shared suits and ties, then random deals of every size.
TEST(EquityExactTest, MatchesEveryBoardEnumeration) {
  const auto t = equity_tables();
  struct Case {
    std::vector<HoleCards> players;
    std::vector<CardIndex> board;
  };
  // The four hands of deuce and trey always split: their ranks are used up, no flush is possible,
  // and any river from four to ace plays with the board's A K Q J.
  std::vector<Case> cases = {
      {{hole("Ah", "Kh"), hole("Qh", "Jh"), hole("Tc", "Td")}, board({"2h", "7h", "9c"})},
      {{hole("Ac", "Kc"), hole("Ad", "Kd"), hole("7h", "7s")}, board({"Qc", "Jd", "2s"})},
      {{hole("Ac", "Kc"), hole("Ad", "Kd"), hole("Ah", "Kh"), hole("5s", "4s")}, board({"Qs", "Js", "2c"})},
      {{hole("2c", "3c"), hole("2d", "3d"), hole("2h", "3h"), hole("2s", "3s")}, board({"Ac", "Kd", "Qh", "Js"})},
      {{hole("9s", "8s"), hole("As", "2s")}, board({"Ks", "Qs", "3s"})},
      {{hole("Ah", "Ad"), hole("Kh", "Kd"), hole("Qs", "Js")}, {}},
      {{hole("7c", "2d"), hole("7h", "2s"), hole("Ts", "9s"), hole("Ac", "Ad")}, {}},
  };
  // The fixed seed repeats the same deals on each run with the same standard library, so a failure
  // can be reproduced.
  std::mt19937_64 rng(7);
  // Pairs of player count and board size. The largest, ten players and five board cards, takes 25
  // of the 52 cards.
  const std::vector<std::pair<std::size_t, std::size_t>> shapes = {
      {2, 3}, {2, 4}, {3, 3}, {4, 3}, {5, 4}, {6, 3}, {8, 4}, {10, 3}, {10, 5}, {6, 5}, {9, 0}, {10, 0}};
  for (auto [players, board_size] : shapes) {
    for (int deal = 0; deal < 6; ++deal) {
      std::vector<CardIndex> deck(kDeckSize);
      for (int c = 0; c < kDeckSize; ++c) deck[static_cast<std::size_t>(c)] = static_cast<CardIndex>(c);
      std::shuffle(deck.begin(), deck.end(), rng);
      Case c;
      // Hole cards and board are cut from one shuffled deck without overlap: five players take
      // positions 0 to 9, and their four board cards are positions 10 to 13.
      for (std::size_t p = 0; p < players; ++p) c.players.push_back({deck[2 * p], deck[2 * p + 1]});
      c.board.assign(deck.begin() + static_cast<std::ptrdiff_t>(2 * players),
                     deck.begin() + static_cast<std::ptrdiff_t>(2 * players + board_size));
      cases.push_back(c);
      if (board_size == 0) break;  // one preflop deal of each size is enough
    }
  }
  for (const auto& c : cases) {
    const auto fast = equity_exact(t, c.players, c.board);
    const auto slow = reference::equity_by_every_board(*t, c.players, c.board);
    std::string deal;
    for (const auto& h : c.players) deal += card_text(h[0]) + card_text(h[1]) + " ";
    deal += "/";
    for (CardIndex b : c.board) deal.append(" ").append(card_text(b));
    // Must stop the test on a mismatch, because the loop below indexes both results by the size of
    // the first.
    ASSERT_EQ(fast.size(), slow.size()) << deal;
    for (std::size_t p = 0; p < fast.size(); ++p) {
      // Unlike the heads-up test this needs a tolerance: three-way splits add thirds, whose
      // rounding depends on how the sum is formed.
      EXPECT_NEAR(fast[p].win, slow[p].win, 1e-12) << deal << " player " << p;
      EXPECT_NEAR(fast[p].tie, slow[p].tie, 1e-12) << deal << " player " << p;
    }
    expect_shares_sum_to_one(fast);
  }
}

// Three boards add up in the same shares without being averaged: player 1 gets 1/2 from the first,
// nothing from the second and 1/4 from the third, 0.75 in all.
TEST(AwardBoardResultTest, SoleWinnerOrSplit) {
  std::vector<EquityShare> shares(4);
  reference::award_board_result(shares, std::vector<Score>{5, 9, 9, 1});
  reference::award_board_result(shares, std::vector<Score>{5, 2, 3, 1});
  reference::award_board_result(shares, std::vector<Score>{7, 7, 7, 7});
  EXPECT_EQ(shares[0], (EquityShare{1.0, 0.25}));
  EXPECT_EQ(shares[1], (EquityShare{0.0, 0.75}));
  EXPECT_EQ(shares[2], (EquityShare{0.0, 0.75}));
  EXPECT_EQ(shares[3], (EquityShare{0.0, 0.25}));
}

}  // namespace
}  // namespace chiplore::eval
