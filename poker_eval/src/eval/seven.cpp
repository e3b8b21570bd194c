#include "poker_eval/seven.hpp"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace chiplore::eval {
namespace {

// Smallest rank keys (greedy from the deuce up) for which every multiset of
// seven ranks, at most four of each, has a sum of its own.
constexpr std::array<std::uint32_t, kRanks> kRankKeys = {
    0, 1, 5, 22, 98, 453, 2031, 8698, 22854, 83661, 262349, 636345, 1479181};
// Suit keys whose seven-card sums never confuse which suit holds five or more.
constexpr std::array<std::uint32_t, kSuits> kSuitKeys = {0, 1, 8, 57};
constexpr std::uint32_t kRankShift = 9;  // suit sums stay below 7 * 57 < 512
constexpr std::uint32_t kSuitMask = (1u << kRankShift) - 1;

constexpr std::uint32_t kMaxRankSum = 4 * kRankKeys[12] + 3 * kRankKeys[11];
static_assert((std::uint64_t{kMaxRankSum} << kRankShift) + 7 * kSuitKeys[3] <= 0xFFFFFFFFu,
              "seven-card keys must fit in 32 bits without wrapping");

Score pack(HandCategory category, std::initializer_list<int> ranks) {
  Score score = static_cast<Score>(category) << kCategoryShift;
  int shift = kCategoryShift - 4;
  for (int r : ranks) {
    score |= static_cast<Score>(r) << shift;
    shift -= 4;
  }
  return score;
}

// Top rank of the best straight in a rank mask, the wheel counting as five high; -1 if none.
int straight_top(std::uint32_t mask) {
  for (int top = 12; top >= 4; --top) {
    const std::uint32_t run = 0x1Fu << (top - 4);
    if ((mask & run) == run) return top;
  }
  constexpr std::uint32_t wheel = 0x100Fu;  // A 2 3 4 5
  return (mask & wheel) == wheel ? 3 : -1;
}

// Highest `n` ranks of `mask` other than those in `skip`, descending.
std::array<int, 5> top_ranks(std::uint32_t mask, std::uint32_t skip, int n) {
  std::array<int, 5> out{};
  int k = 0;
  for (int r = 12; r >= 0 && k < n; --r) {
    if ((mask >> r & 1u) && !(skip >> r & 1u)) out[static_cast<std::size_t>(k++)] = r;
  }
  return out;
}

// Best hand of seven cards of which no five share a suit, from rank counts.
Score rank_score(const std::array<int, kRanks>& counts) {
  std::uint32_t present = 0;
  int quad = -1;
  std::array<int, 2> trips{-1, -1};
  std::array<int, 3> pairs{-1, -1, -1};
  for (int r = 12; r >= 0; --r) {
    const int n = counts[static_cast<std::size_t>(r)];
    if (n == 0) continue;
    present |= 1u << r;
    if (n == 4) {
      quad = r;
    } else if (n == 3) {
      (trips[0] < 0 ? trips[0] : trips[1]) = r;
    } else if (n == 2) {
      for (int& p : pairs) {
        if (p < 0) {
          p = r;
          break;
        }
      }
    }
  }
  if (quad >= 0) return pack(HandCategory::Quads, {quad, top_ranks(present, 1u << quad, 1)[0]});
  if (trips[0] >= 0 && (trips[1] >= 0 || pairs[0] >= 0)) {
    return pack(HandCategory::FullHouse, {trips[0], std::max(trips[1], pairs[0])});
  }
  if (const int top = straight_top(present); top >= 0) return pack(HandCategory::Straight, {top});
  if (trips[0] >= 0) {
    const auto k = top_ranks(present, 1u << trips[0], 2);
    return pack(HandCategory::Trips, {trips[0], k[0], k[1]});
  }
  if (pairs[1] >= 0) {
    const auto k = top_ranks(present, (1u << pairs[0]) | (1u << pairs[1]), 1);
    return pack(HandCategory::TwoPair, {pairs[0], pairs[1], k[0]});
  }
  if (pairs[0] >= 0) {
    const auto k = top_ranks(present, 1u << pairs[0], 3);
    return pack(HandCategory::Pair, {pairs[0], k[0], k[1], k[2]});
  }
  const auto k = top_ranks(present, 0, 5);
  return pack(HandCategory::HighCard, {k[0], k[1], k[2], k[3], k[4]});
}

// Best hand when the ranks of the flush suit are `mask` (five or more bits).
// With seven cards a flush excludes quads and full houses, so this is the hand.
Score flush_score(std::uint32_t mask) {
  if (const int top = straight_top(mask); top >= 0) return pack(HandCategory::StraightFlush, {top});
  const auto k = top_ranks(mask, 0, 5);
  return pack(HandCategory::Flush, {k[0], k[1], k[2], k[3], k[4]});
}

void fill_rank_table(std::span<Score> table, std::array<int, kRanks>& counts, int rank, int left,
                     std::uint32_t sum) {
  if (left == 0) {
    const Score score = rank_score(counts);
    Score& slot = table[sum];
    if (slot != 0 && slot != score) throw std::logic_error("rank keys collide");
    slot = score;
    return;
  }
  if (rank == kRanks) return;
  for (int n = 0; n <= std::min(left, 4); ++n) {
    counts[static_cast<std::size_t>(rank)] = n;
    fill_rank_table(table, counts, rank + 1, left - n,
                    sum + static_cast<std::uint32_t>(n) * kRankKeys[static_cast<std::size_t>(rank)]);
  }
  counts[static_cast<std::size_t>(rank)] = 0;
}

}  // namespace

EquityTables build_equity_tables() {
  EquityTables t;
  t.suit_mask = kSuitMask;
  t.rank_shift = kRankShift;
  t.rank_key = kRankKeys;
  for (int r = 0; r < kRanks; ++r) {
    for (int s = 0; s < kSuits; ++s) {
      const auto c = make_card(r, s);
      t.card_key[c] = (kRankKeys[static_cast<std::size_t>(r)] << kRankShift) + kSuitKeys[static_cast<std::size_t>(s)];
      t.card_suit[c] = s;
      t.card_flush_value[c] = 1u << r;
    }
  }

  // Every split of seven cards over the four suits.
  t.flush_check.assign(kSuitMask + 1, -1);
  std::vector<bool> seen(kSuitMask + 1, false);
  for (int a = 0; a <= 7; ++a) {
    for (int b = 0; a + b <= 7; ++b) {
      for (int c = 0; a + b + c <= 7; ++c) {
        const int n[4] = {a, b, c, 7 - a - b - c};
        std::uint32_t sum = 0;
        std::int32_t suit = -1;
        for (int s = 0; s < kSuits; ++s) {
          sum += static_cast<std::uint32_t>(n[s]) * kSuitKeys[static_cast<std::size_t>(s)];
          if (n[s] >= 5) suit = s;
        }
        if (seen[sum] && t.flush_check[sum] != suit) throw std::logic_error("suit keys collide");
        seen[sum] = true;
        t.flush_check[sum] = suit;
      }
    }
  }

  t.flush_table.assign(std::size_t{1} << kRanks, 0);
  for (std::uint32_t mask = 0; mask < (1u << kRanks); ++mask) {
    if (std::popcount(mask) >= 5) t.flush_table[mask] = flush_score(mask);
  }

  t.rank_table.assign(std::size_t{kMaxRankSum} + 1, 0);
  std::array<int, kRanks> counts{};
  fill_rank_table(t.rank_table, counts, 0, 7, 0);
  return t;
}

std::shared_ptr<const EquityTables> equity_tables() {
  // A function-local static is built exactly once, even when threads race to it.
  static const std::shared_ptr<const EquityTables> tables =
      std::make_shared<const EquityTables>(build_equity_tables());
  return tables;
}

}  // namespace chiplore::eval
