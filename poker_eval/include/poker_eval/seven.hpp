// Seven-card hand evaluation by lookup tables: seven key additions, one flush
// test and one table read per hand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "poker_eval/card.hpp"

namespace chiplore::eval {

// Higher is better, equal is equal. The category sits in bits 20 and up, the
// ranks that break ties within it in the nibbles below, most significant first.
using Score = std::uint32_t;

enum class HandCategory : std::uint8_t {
  HighCard,
  Pair,
  TwoPair,
  Trips,
  Straight,
  Flush,
  FullHouse,
  Quads,
  StraightFlush,
};
inline constexpr int kHandCategories = 9;
inline constexpr int kCategoryShift = 20;

// A card's key is its rank key shifted left by rank_shift plus its suit key.
// Rank keys are chosen so that every seven-card rank multiset has its own sum;
// suit keys so that the suit sum tells which suit, if any, holds five cards.
struct EquityTables {
  std::array<std::uint32_t, kDeckSize> card_key{};
  std::array<std::int64_t, kDeckSize> card_suit{};
  std::array<std::uint32_t, kDeckSize> card_flush_value{};  // 1 << rank
  std::uint32_t suit_mask = 0;
  std::uint32_t rank_shift = 0;
  std::vector<Score> rank_table;              // by rank key sum
  std::vector<Score> flush_table;             // by mask of the flush suit's ranks
  std::vector<std::int32_t> flush_check;      // by suit key sum: flush suit or -1
  std::array<std::uint32_t, kRanks> rank_key{};  // rank part of card_key, for enumeration
};

// Builds a fresh set of tables (a few milliseconds); most callers want the
// shared one below.
EquityTables build_equity_tables();

// The process-wide tables, built once on first use; safe to call from any thread.
std::shared_ptr<const EquityTables> equity_tables();

// Score of the best five of seven distinct cards (each below 52).
inline Score evaluate_seven(const EquityTables& t, std::span<const CardIndex, 7> c) {
  const std::uint32_t key = t.card_key[c[0]] + t.card_key[c[1]] + t.card_key[c[2]] +
                            t.card_key[c[3]] + t.card_key[c[4]] + t.card_key[c[5]] +
                            t.card_key[c[6]];
  const std::int32_t flush = t.flush_check[key & t.suit_mask];
  if (flush < 0) return t.rank_table[key >> (t.rank_shift & 31u)];
  std::uint32_t fkey = 0;
  for (std::size_t i = 0; i < 7; ++i) {
    fkey += t.card_suit[c[i]] == flush ? t.card_flush_value[c[i]] : 0u;
  }
  return t.flush_table[fkey];
}

}  // namespace chiplore::eval
