#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "poker_eval/card.hpp"
#include "poker_eval/seven.hpp"
#include "all_hands.hpp"
#include "reference.hpp"

namespace chiplore::eval {
namespace {

std::array<CardIndex, 7> cards(std::initializer_list<const char*> texts) {
  std::array<CardIndex, 7> out{};
  std::size_t i = 0;
  for (const char* t : texts) out[i++] = read_card(t).value();
  return out;
}

TEST(CardTest, ReadsTheNumbering) {
  const std::vector<std::pair<const char*, int>> known = {
      {"2c", 0}, {"2s", 3}, {"Td", 33}, {"Ac", 48}, {"As", 51}, {"9h", 30}};
  for (auto [text, index] : known) {
    ASSERT_TRUE(read_card(text).has_value()) << text;
    EXPECT_EQ(*read_card(text), index) << text;
  }
  for (const char* bad : {"", "T", "10d", "td", "TD", "Tx", "1d", "Tdd", " T"}) {
    EXPECT_FALSE(read_card(bad).has_value()) << bad;
  }
  for (int c = 0; c < kDeckSize; ++c) {
    EXPECT_EQ(read_card(card_text(static_cast<CardIndex>(c))), c);
  }
}

TEST(EvaluateSevenTest, AgreesWithBestOfTwentyOneOnRandomHands) {
  const auto tables = equity_tables();
  std::mt19937_64 rng(20261216);
  std::array<CardIndex, kDeckSize> deck{};
  for (int c = 0; c < kDeckSize; ++c) deck[static_cast<std::size_t>(c)] = static_cast<CardIndex>(c);
  for (int i = 0; i < 400'000; ++i) {
    // A partial shuffle deals seven distinct cards.
    for (std::size_t k = 0; k < 7; ++k) {
      std::uniform_int_distribution<std::size_t> pick(k, kDeckSize - 1);
      std::swap(deck[k], deck[pick(rng)]);
    }
    const std::span<const CardIndex, 7> seven(deck.data(), 7);
    ASSERT_EQ(evaluate_seven(*tables, seven), reference::best_of_21(seven))
        << card_text(seven[0]) << card_text(seven[1]) << card_text(seven[2]) << card_text(seven[3])
        << card_text(seven[4]) << card_text(seven[5]) << card_text(seven[6]);
  }
}

TEST(EvaluateSevenTest, OrdersHandsThatDifferOnlyInDetail) {
  const auto t = equity_tables();
  struct Case {
    std::array<CardIndex, 7> better, worse;
  };
  const std::vector<Case> cases = {
      // Wheel straight flush below a six-high one; a wheel below a six-high straight.
      {cards({"6h", "5h", "4h", "3h", "2h", "Kc", "Kd"}), cards({"Ah", "5h", "4h", "3h", "2h", "Kc", "Kd"})},
      {cards({"6c", "5d", "4h", "3s", "2c", "Kc", "9d"}), cards({"Ac", "5d", "4h", "3s", "2c", "Kc", "9d"})},
      // Flush beats the straight the same seven cards also hold.
      {cards({"9h", "8h", "7h", "2h", "3h", "6c", "5d"}), cards({"9c", "8h", "7h", "2h", "3h", "6c", "5d"})},
      // Two trips make a full house of the higher over the lower.
      {cards({"Kc", "Kd", "Kh", "Qc", "Qd", "Qh", "3s"}), cards({"Kc", "Kd", "Kh", "Jc", "Jd", "2h", "2s"})},
      // Third pair's rank can be the kicker of two pair.
      {cards({"Ac", "Ad", "Kc", "Kd", "Qc", "Qd", "2s"}), cards({"Ac", "Ad", "Kc", "Kd", "Jc", "2d", "3s"})},
      // Quads: kicker decides, a trip's rank counts as kicker.
      {cards({"7c", "7d", "7h", "7s", "Ac", "2d", "3s"}), cards({"7c", "7d", "7h", "7s", "Kc", "Kd", "Ks"})},
  };
  for (const auto& c : cases) EXPECT_GT(evaluate_seven(*t, c.better), evaluate_seven(*t, c.worse));
  // Ranks beyond the best five do not count.
  EXPECT_EQ(evaluate_seven(*t, cards({"Ac", "Kd", "Qh", "Js", "9c", "3d", "2h"})),
            evaluate_seven(*t, cards({"Ad", "Kh", "Qs", "Jc", "9d", "4h", "3s"})));
}

// Every seven-card hand, counted by category; also the number of distinct scores.
TEST(EvaluateSevenTest, CountsEveryHandByCategory) {
  const auto tables = equity_tables();
  std::array<std::uint64_t, kHandCategories> counts{};
  std::vector<bool> seen(std::size_t{kHandCategories} << kCategoryShift, false);
  for_each_seven_card_hand([&](const std::array<CardIndex, 7>& c) {
    const Score s = evaluate_seven(*tables, c);
    ++counts[s >> kCategoryShift];
    seen[s] = true;
    return true;
  });
  const std::array<std::uint64_t, kHandCategories> expected = {
      23'294'460, 58'627'800, 31'433'400, 6'461'620, 6'180'020, 4'047'644, 3'473'184, 224'848, 41'584};
  EXPECT_EQ(counts, expected);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 4824);
}

TEST(EquityTablesTest, BuiltOnceAndSharedAcrossThreads) {
  std::array<const EquityTables*, 4> got{};
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i) {
    threads.emplace_back([&got, i] { got[i] = equity_tables().get(); });
  }
  for (auto& th : threads) th.join();
  for (const auto* p : got) EXPECT_EQ(p, equity_tables().get());
}

}  // namespace
}  // namespace chiplore::eval
