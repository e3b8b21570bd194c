/*
 * Scores poker hands and works out equity by plain enumeration. Five-card scoring uses only ranks
 * and suits, and the seven-card result is the best of its five-card choices, so neither depends on
 * the lookup tables. The equity walk does score with evaluate_seven: it is a check on the counting
 * of boards, not on the scores. It passes each finished board to award_board_result and divides
 * the totals at the end.
 */
#include "reference.hpp"

#include <algorithm>
#include <array>
#include <functional>

namespace chiplore::eval::reference {

void award_board_result(std::span<EquityShare> shares, std::span<const Score> scores) {
  // Without scores there is no maximum to read below.
  if (scores.empty()) return;
  const Score best = *std::max_element(scores.begin(), scores.end());
  const auto tied = std::count(scores.begin(), scores.end(), best);
  for (std::size_t i = 0; i < scores.size() && i < shares.size(); ++i) {
    if (scores[i] != best) continue;
    if (tied == 1) {
      shares[i].win += 1.0;
    } else {
      shares[i].tie += 1.0 / static_cast<double>(tied);
    }
  }
}

// Ranks run from 0 for a deuce to 12 for an ace, so each fits in four bits.
Score evaluate_five(std::span<const CardIndex, 5> cards) {
  std::array<int, 5> ranks{};
  bool flush = true;
  for (std::size_t i = 0; i < 5; ++i) {
    ranks[i] = card_rank(cards[i]);
    flush = flush && card_suit_code(cards[i]) == card_suit_code(cards[0]);
  }
  std::sort(ranks.begin(), ranks.end(), std::greater<>());

  // Groups of equal rank, largest group first, higher rank first among equals.
  std::array<std::pair<int, int>, 5> groups{};  // (size, rank)
  std::size_t distinct = 0;
  for (int r : ranks) {
    if (distinct > 0 && groups[distinct - 1].second == r) {
      ++groups[distinct - 1].first;
    } else {
      groups[distinct++] = {1, r};
    }
  }
  // Has to be stable to keep higher ranks first among groups of one size: A K K 7 7 becomes K K, 7
  // 7, A.
  std::stable_sort(groups.begin(), groups.begin() + static_cast<std::ptrdiff_t>(distinct),
                   [](auto a, auto b) { return a.first > b.first; });

  // Five distinct ranks spanning 4 must be consecutive; 9 9 7 6 5 spans 4 as well but has only
  // four distinct ranks.
  bool straight = distinct == 5 && ranks[0] - ranks[4] == 4;
  int top = ranks[0];
  if (distinct == 5 && ranks[0] == 12 && ranks[1] == 3) {  // A 5 4 3 2
    straight = true;
    // The ace counts low, so the five is the top card and the hand ranks below a six-high
    // straight.
    top = 3;
  }

  HandCategory category;
  // The order matters: full house is tried before trips and two pair before pair, since the later
  // tests would match those hands too.
  if (straight && flush) {
    category = HandCategory::StraightFlush;
  } else if (groups[0].first == 4) {
    category = HandCategory::Quads;
  } else if (groups[0].first == 3 && groups[1].first == 2) {
    category = HandCategory::FullHouse;
  } else if (flush) {
    category = HandCategory::Flush;
  } else if (straight) {
    category = HandCategory::Straight;
  } else if (groups[0].first == 3) {
    category = HandCategory::Trips;
  } else if (groups[0].first == 2 && groups[1].first == 2) {
    category = HandCategory::TwoPair;
  } else if (groups[0].first == 2) {
    category = HandCategory::Pair;
  } else {
    category = HandCategory::HighCard;
  }

  Score score = static_cast<Score>(category) << kCategoryShift;
  // The top card alone settles a straight.
  if (straight) return score | static_cast<Score>(top) << 16;
  int shift = 16;
  for (std::size_t g = 0; g < distinct; ++g) {
    // Ranks fill four-bit fields from bit 16 down in group order, so K K K Q Q gives 11 << 16 | 10
    // << 12, and comparing scores compares the largest group first.
    const int rank = groups[g].second;
    score |= static_cast<Score>(rank) << shift;
    shift -= 4;
  }
  return score;
}

// Leaves out each pair of positions once, 6 + 5 + 4 + 3 + 2 + 1 = 21 choices.
Score best_of_21(std::span<const CardIndex, 7> cards) {
  Score best = 0;
  for (std::size_t skip_a = 0; skip_a < 7; ++skip_a) {
    for (std::size_t skip_b = skip_a + 1; skip_b < 7; ++skip_b) {
      std::array<CardIndex, 5> five{};
      std::size_t k = 0;
      for (std::size_t i = 0; i < 7; ++i) {
        if (i != skip_a && i != skip_b) five[k++] = cards[i];
      }
      best = std::max(best, evaluate_five(five));
    }
  }
  return best;
}

// Expects distinct cards below kDeckSize and at most five on the board; it does not check them.
std::vector<EquityShare> equity_by_every_board(const EquityTables& tables, const std::vector<HoleCards>& players,
                                               const std::vector<CardIndex>& board) {
  std::vector<bool> used(kDeckSize, false);
  for (const auto& h : players) used[h[0]] = used[h[1]] = true;
  for (CardIndex c : board) used[c] = true;
  std::vector<CardIndex> deck;
  for (int c = 0; c < kDeckSize; ++c) {
    if (!used[static_cast<std::size_t>(c)]) deck.push_back(static_cast<CardIndex>(c));
  }

  std::vector<EquityShare> shares(players.size());
  std::vector<Score> scores(players.size());
  std::vector<CardIndex> full = board;
  double boards = 0;
  std::function<void(std::size_t)> deal = [&](std::size_t from) {
    if (full.size() == 5) {
      for (std::size_t p = 0; p < players.size(); ++p) {
        const std::array<CardIndex, 7> seven = {players[p][0], players[p][1], full[0], full[1],
                                                full[2],       full[3],       full[4]};
        scores[p] = evaluate_seven(tables, seven);
      }
      award_board_result(shares, scores);
      boards += 1;
      return;
    }
    for (std::size_t i = from; i < deck.size(); ++i) {
      full.push_back(deck[i]);
      // Going on from i + 1 deals cards in ascending deck order, so each set comes up once; the
      // pop then restores the board for the next card.
      deal(i + 1);
      full.pop_back();
    }
  };
  deal(0);
  for (auto& s : shares) {
    s.win /= boards;
    s.tie /= boards;
  }
  return shares;
}

}  // namespace chiplore::eval::reference
