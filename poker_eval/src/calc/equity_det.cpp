// Exact enumeration without visiting every board one by one.
//
// Without a flush a hand's score depends on ranks alone, so the first pass
// walks the multisets of ranks the missing board cards can take, each weighted
// by how many card sets show those ranks, and scores every board as if no
// flush were possible. Five board cards leave room for at most one suit with
// three or more, so the boards on which someone does make a flush fall apart
// by suit; the second pass walks those boards (the flush suit's cards one by
// one, the other cards again by rank) and replaces their rank-only outcome by
// the true one. Counts stay integers until the end, so the shares are exact
// up to the final division.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "poker_eval/equity.hpp"

namespace chiplore::eval {
namespace {

// Divisible by every number of tied players from 1 to 10, so ties count exactly.
constexpr std::int64_t kTieUnit = 2520;

using RankCounts = std::array<int, kRanks>;

constexpr std::array<std::array<std::int64_t, 5>, 5> kSmallBinomial = {{
    {1, 0, 0, 0, 0},
    {1, 1, 0, 0, 0},
    {1, 2, 1, 0, 0},
    {1, 3, 3, 1, 0},
    {1, 4, 6, 4, 1},
}};

std::int64_t binomial(int n, int k) {
  if (k < 0 || k > n) return 0;
  std::int64_t r = 1;
  for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
  return r;
}

struct Tally {
  std::array<std::int64_t, kMaxPlayers> win{};
  std::array<std::int64_t, kMaxPlayers> tie{};  // in units of 1 / kTieUnit

  void add(const Score* scores, std::size_t n, std::int64_t weight) {
    Score best = scores[0];
    std::size_t tied = 1;
    std::size_t leader = 0;
    for (std::size_t i = 1; i < n; ++i) {
      if (scores[i] > best) {
        best = scores[i];
        tied = 1;
        leader = i;
      } else if (scores[i] == best) {
        ++tied;
      }
    }
    if (tied == 1) {
      win[leader] += weight;
      return;
    }
    const std::int64_t share = weight * (kTieUnit / static_cast<std::int64_t>(tied));
    for (std::size_t i = 0; i < n; ++i) {
      if (scores[i] == best) tie[i] += share;
    }
  }
};

// Calls visit(rank key sum, weight) once for each multiset of `left` ranks that
// the cards in `avail` (a count per rank) can show; weight is the number of
// card sets showing it.
template <class Visit>
void for_each_rank_multiset(const RankCounts& avail, const std::array<std::uint32_t, kRanks>& keys,
                            int rank, int left, std::uint32_t sum, std::int64_t weight, Visit& visit) {
  if (left == 0) {
    visit(sum, weight);
    return;
  }
  if (left == 1) {  // the common last step, without recursion
    for (std::size_t r = static_cast<std::size_t>(rank); r < kRanks; ++r) {
      if (avail[r] > 0) visit(sum + keys[r], weight * avail[r]);
    }
    return;
  }
  if (rank == kRanks) return;
  const auto r = static_cast<std::size_t>(rank);
  const int most = std::min(left, avail[r]);
  for (int n = 0; n <= most; ++n) {
    for_each_rank_multiset(avail, keys, rank + 1, left - n, sum + static_cast<std::uint32_t>(n) * keys[r],
                           weight * kSmallBinomial[static_cast<std::size_t>(avail[r])][static_cast<std::size_t>(n)],
                           visit);
  }
}

}  // namespace

std::vector<EquityShare> equity_exact(std::shared_ptr<const EquityTables> tables,
                                      std::vector<HoleCards> players, std::vector<CardIndex> board) {
  const std::size_t n = players.size();
  if (!tables || n < kMinPlayers || n > kMaxPlayers) return {};
  if (board.size() != 0 && (board.size() < 3 || board.size() > 5)) return {};

  std::uint64_t dead = 0;
  const auto take = [&dead](CardIndex c) {
    if (c >= kDeckSize) return false;
    const std::uint64_t bit = std::uint64_t{1} << c;
    if (dead & bit) return false;
    dead |= bit;
    return true;
  };
  for (const auto& hole : players) {
    if (!take(hole[0]) || !take(hole[1])) return {};
  }
  for (CardIndex c : board) {
    if (!take(c)) return {};
  }

  const EquityTables& t = *tables;
  const int missing = 5 - static_cast<int>(board.size());

  RankCounts avail{};
  std::array<std::uint32_t, kSuits> deck_by_suit{};  // rank masks
  for (int c = 0; c < kDeckSize; ++c) {
    if (dead >> c & 1u) continue;
    ++avail[static_cast<std::size_t>(card_rank(static_cast<CardIndex>(c)))];
    deck_by_suit[static_cast<std::size_t>(card_suit_code(static_cast<CardIndex>(c)))] |= 1u << card_rank(static_cast<CardIndex>(c));
  }
  const int deck_size = kDeckSize - std::popcount(dead);

  // Per player: rank key sum and per-suit rank masks of hole plus known board.
  std::array<std::uint32_t, kMaxPlayers> base{};
  std::array<std::array<std::uint32_t, kSuits>, kMaxPlayers> suited{};
  std::array<std::uint32_t, kSuits> board_suited{};
  std::uint32_t board_sum = 0;
  for (CardIndex c : board) {
    board_sum += t.rank_key[static_cast<std::size_t>(card_rank(c))];
    board_suited[static_cast<std::size_t>(card_suit_code(c))] |= 1u << card_rank(c);
  }
  for (std::size_t p = 0; p < n; ++p) {
    base[p] = board_sum;
    suited[p] = board_suited;
    for (CardIndex c : players[p]) {
      base[p] += t.rank_key[static_cast<std::size_t>(card_rank(c))];
      suited[p][static_cast<std::size_t>(card_suit_code(c))] |= 1u << card_rank(c);
    }
  }

  Tally tally;
  std::array<Score, kMaxPlayers> plain{};
  std::array<Score, kMaxPlayers> flush{};
  std::array<Score, kMaxPlayers> real{};
  const Score* rank_table = t.rank_table.data();

  auto by_ranks = [&](std::uint32_t sum, std::int64_t weight) {
    for (std::size_t p = 0; p < n; ++p) plain[p] = rank_table[base[p] + sum];
    tally.add(plain.data(), n, weight);
  };
  for_each_rank_multiset(avail, t.rank_key, 0, missing, 0, 1, by_ranks);

  auto with_flush = [&](std::uint32_t sum, std::int64_t weight) {
    bool changed = false;
    for (std::size_t p = 0; p < n; ++p) {
      plain[p] = rank_table[base[p] + sum];
      real[p] = std::max(plain[p], flush[p]);
      changed = changed || real[p] != plain[p];
    }
    if (!changed) return;
    tally.add(plain.data(), n, -weight);
    tally.add(real.data(), n, weight);
  };
  for (std::size_t s = 0; s < kSuits; ++s) {
    const int on_board = std::popcount(board_suited[s]);
    int most_in_hand = 0;
    for (std::size_t p = 0; p < n; ++p) most_in_hand = std::max(most_in_hand, std::popcount(suited[p][s]) - on_board);
    const std::uint32_t deck_mask = deck_by_suit[s];
    const int fewest = std::max(0, 5 - on_board - most_in_hand);
    const int most = std::min(missing, std::popcount(deck_mask));
    if (fewest > most) continue;

    RankCounts others = avail;  // deck cards of the other suits, by rank
    for (int r = 0; r < kRanks; ++r) others[static_cast<std::size_t>(r)] -= static_cast<int>(deck_mask >> r & 1u);

    std::array<int, kMaxPlayers> in_suit{};
    for (std::size_t p = 0; p < n; ++p) in_suit[p] = std::popcount(suited[p][s]);

    for (int drawn = fewest; drawn <= most; ++drawn) {
      // Every set of `drawn` ranks in increasing order of its mask (Gosper's
      // step), kept when the deck holds all of them in this suit.
      const std::uint32_t limit = 1u << kRanks;
      for (std::uint32_t sub = (1u << drawn) - 1; sub < limit;) {
        if ((sub & ~deck_mask) == 0) {
          std::uint32_t sum = 0;
          for (std::uint32_t bits = sub; bits != 0; bits &= bits - 1) {
            sum += t.rank_key[static_cast<std::size_t>(std::countr_zero(bits))];
          }
          for (std::size_t p = 0; p < n; ++p) {
            flush[p] = in_suit[p] + drawn >= 5 ? t.flush_table[suited[p][s] | sub] : 0;
          }
          for_each_rank_multiset(others, t.rank_key, 0, missing - drawn, sum, 1, with_flush);
        }
        if (sub == 0) break;
        const std::uint32_t low = sub & (~sub + 1);
        const std::uint32_t ripple = sub + low;
        sub = (((ripple ^ sub) >> 2) / low) | ripple;
      }
    }
  }

  const auto boards = static_cast<double>(binomial(deck_size, missing));
  std::vector<EquityShare> out(n);
  for (std::size_t p = 0; p < n; ++p) {
    out[p].win = static_cast<double>(tally.win[p]) / boards;
    out[p].tie = static_cast<double>(tally.tie[p]) / (boards * static_cast<double>(kTieUnit));
  }
  return out;
}

}  // namespace chiplore::eval
