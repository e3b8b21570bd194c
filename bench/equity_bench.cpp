// Speed of the seven-card evaluator and of exact equity enumeration.
// Prints name=value lines; --quick runs a short pass for smoke testing.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "poker_eval/equity.hpp"
#include "poker_eval/seven.hpp"
#include "all_hands.hpp"

namespace {

using namespace chiplore::eval;
using Clock = std::chrono::steady_clock;

// Times three things in turn: building the lookup tables, evaluating a prepared list of seven-card
// hands, and computing equities for fixed line-ups of two to ten players. The hand list is
// measured twice, first in enumeration order and then shuffled, so the two rates differ only in
// access order. Repeated measurements keep their best round. Results are folded into one volatile
// sink, so the timed work can't be optimised away.
double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

volatile std::uint64_t g_sink = 0;

// Every `stride`-th seven-card hand in enumeration order, so neighbours share cards.
std::vector<std::array<CardIndex, 7>> sequential_hands(std::size_t count, std::uint64_t stride) {
  std::vector<std::array<CardIndex, 7>> hands;
  hands.reserve(count);
  std::uint64_t n = 0;
  for_each_seven_card_hand([&](const std::array<CardIndex, 7>& c) {
    // With a stride of 31 this keeps hands 0, 31, 62 and so on; returning false ends the walk once
    // enough are held.
    if (n++ % stride == 0) hands.push_back(c);
    return hands.size() < count;
  });
  return hands;
}

double evaluations_per_second(const EquityTables& t, const std::vector<std::array<CardIndex, 7>>& hands, int rounds) {
  double best = 0;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    std::uint64_t sum = 0;
    for (const auto& h : hands) sum += evaluate_seven(t, h);
    const double s = seconds_since(start);
    g_sink = g_sink + sum;
    // Uses the list's real size, since the enumeration can end before the requested count: 65536
    // hands at stride 2048 would need more than the 133,784,560 seven-card hands there are.
    best = std::max(best, static_cast<double>(hands.size()) / s);
  }
  return best;
}

HoleCards hole(const char* a, const char* b) { return {read_card(a).value(), read_card(b).value()}; }

// Best time of `rounds` calls, in seconds.
double time_equity(const std::shared_ptr<const EquityTables>& t, const std::vector<HoleCards>& players,
                   const std::vector<CardIndex>& board, int rounds) {
  // Needs at least one round, or this starting value is returned as the time.
  double best = 1e9;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    const auto shares = equity_exact(t, players, board);
    best = std::min(best, seconds_since(start));
    // Scaled before the cast, because a fraction below 1 would be cut to 0: 0.43 adds 430000.
    g_sink = g_sink + static_cast<std::uint64_t>(shares.at(0).win * 1e6);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;

  auto start = Clock::now();
  const EquityTables fresh = build_equity_tables();
  const double build_ms = seconds_since(start) * 1e3;
  g_sink = g_sink + fresh.rank_table[1];
  const auto tables = equity_tables();

  const std::size_t count = quick ? (1u << 16) : (1u << 22);
  auto hands = sequential_hands(count, quick ? 2048 : 31);
  const int rounds = quick ? 1 : 5;
  const double sequential = evaluations_per_second(*tables, hands, rounds);
  // The fixed seed repeats the same shuffle on each run, so random-order figures stay comparable.
  std::shuffle(hands.begin(), hands.end(), std::mt19937_64(1));
  const double random = evaluations_per_second(*tables, hands, rounds);

  const int eq_rounds = quick ? 2 : 200;
  const std::vector<HoleCards> hu = {hole("Ac", "Kd"), hole("Qh", "Qs")};
  std::vector<HoleCards> three = hu;
  three.push_back(hole("Jc", "Tc"));
  std::vector<HoleCards> four = three;
  four.push_back(hole("7s", "7d"));
  // No card may appear twice across the players; these twenty are distinct and leave 32 for the
  // board.
  const std::vector<HoleCards> ten = {hole("Ac", "Kd"), hole("Qh", "Qs"), hole("Jc", "Tc"), hole("7s", "7d"),
                                      hole("Ah", "5h"), hole("9d", "8d"), hole("Ks", "Js"), hole("6c", "6h"),
                                      hole("4s", "3s"), hole("Td", "2c")};
  const std::vector<CardIndex> flop = {read_card("2h").value(), read_card("7c").value(), read_card("9s").value()};

  std::printf("evaluate_seven_per_s=%.0f\n", sequential);
  std::printf("evaluate_seven_random_per_s=%.0f\n", random);
  std::printf("hu_preflop_ms=%.4f\n", time_equity(tables, hu, {}, eq_rounds) * 1e3);
  std::printf("three_way_preflop_ms=%.4f\n", time_equity(tables, three, {}, eq_rounds) * 1e3);
  std::printf("four_way_preflop_ms=%.4f\n", time_equity(tables, four, {}, eq_rounds) * 1e3);
  std::printf("ten_way_preflop_ms=%.4f\n", time_equity(tables, ten, {}, eq_rounds) * 1e3);
  // With three board cards known there is far less to enumerate, hence ten times the rounds and a
  // figure in microseconds.
  std::printf("hu_flop_us=%.3f\n", time_equity(tables, hu, flop, eq_rounds * 10) * 1e6);
  std::printf("table_build_ms=%.3f\n", build_ms);
  return 0;
}
