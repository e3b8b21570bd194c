// The generator behind gen_history and watch_bench.
#include "support/history_generator.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace chiplore::bench {

namespace fs = std::filesystem;
namespace chr = std::chrono;

namespace {

// Dollar parts of one entry. A bounty of 0 marks a tournament without bounties, which drops that
// part from the buy-in text, the seat lines and the knockouts.
struct BuyIn {
  double prize, bounty, fee;
};
// Chosen by tournament id modulo the array's size. Ids step by 7 from a multiple of 5, so
// successive tournaments use indexes 0, 2, 4, 1, 3 and cover all five.
constexpr std::array<BuyIn, 5> kBuyIns{{{5, 5, 1}, {10, 0, 1}, {2, 2, 0.5}, {20, 20, 4}, {50, 0, 5}}};

struct Level {
  long sb, bb, ante;
};
// Indexed by hand number divided by kHandsPerLevel: hands 0 to 9 use the first row, and from hand
// 110 on the last row stays in force. An ante of 0 writes no ante lines.
constexpr std::array<Level, 12> kLevels{{{10, 20, 0},    {15, 30, 0},     {25, 50, 0},     {50, 100, 12},
                                        {75, 150, 18},   {100, 200, 25},  {150, 300, 40},  {200, 400, 50},
                                        {250, 500, 60},  {300, 600, 75},  {400, 800, 100}, {500, 1000, 125}}};
// Runs parallel to kLevels, since hand() looks both up with the same index; a level added to one
// needs its numeral in the other.
constexpr std::array<std::string_view, 12> kRoman{"I",   "II", "III", "IV", "V",  "VI",
                                                  "VII", "VIII", "IX", "X",  "XI", "XII"};
constexpr std::array<std::string_view, 8> kCountries{"Germany", "Canada", "Brazil", "Sweden",
                                                     "Austria", "Malta",  "Peru",   "Norway"};
constexpr long kStartStack = 10000;
constexpr int kSeats = 10;
constexpr int kHandsPerLevel = 10;

// A seat's occupant, carried from hand to hand at one table. The stack is already reduced by
// whatever was posted in the current hand, and the bounty grows with knockouts.
struct Player {
  std::string name;
  long stack = 0;
  double bounty = 0;
  bool hero = false;
};

std::string money(double v) { return fmt::format("${:.2f}", v); }
// Whole amounts lose their cents, so 5 becomes $5 while 0.5 becomes $0.50.
std::string money_short(double v) {
  return v == static_cast<double>(static_cast<long>(v)) ? fmt::format("${}", static_cast<long>(v))
                                                         : fmt::format("${:.2f}", v);
}
// 11, 12 and 13 take "th" in every hundred, so the last two digits are tested before the last one:
// 111th, but 121st.
std::string ordinal(long n) {
  const long t = n % 100;
  const char* s = (t >= 11 && t <= 13) ? "th" : n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
  return fmt::format("{}{}", n, s);
}
// PokerStars writes Eastern time in brackets beside the local time; a fixed
// offset is enough for generated data.
std::string stamp(chr::sys_seconds utc) {
  const auto et = utc - chr::hours(5);
  const auto cet = utc + chr::hours(1);
  // Each zone is split into date and time separately, as the dates can differ: 03:00 UTC is 04:00
  // CET and 22:00 ET on the day before.
  auto text = [](chr::sys_seconds t) {
    const auto day = chr::floor<chr::days>(t);
    const chr::year_month_day ymd{day};
    const chr::hh_mm_ss hms{t - day};
    return fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                       hms.hours().count(), hms.minutes().count(), hms.seconds().count());
  };
  return fmt::format("{} CET [{} ET]", text(cet), text(et));
}
// File names carry the Eastern date, matching the bracketed time inside the file, not the CET
// date.
std::string ymd_compact(chr::sys_seconds utc) {
  const chr::year_month_day ymd{chr::floor<chr::days>(utc - chr::hours(5))};
  return fmt::format("{:04}{:02}{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

// Builds a whole history in one pass: run() goes through the tournaments, tournament() seats a
// table and appends its hands to a text, and summary() writes the result file at the end. The
// methods share the random generator, the table and the running counters, so the order of calls
// decides the output. Equal options repeat the same choices, but the dates hang on the current
// time.
class Generator {
 public:
  explicit Generator(const HistoryOptions& o) : opt_(o), rng_(o.seed) {}

  // Each seed numbers its tournaments and hands in a range of its own, so
  // histories made with different seeds add up in one database; seed 1
  // keeps the first range.
  static constexpr long long kFirstTournament = 3'100'000'000LL;
  // With ids 7 apart, a seed has room for about 14 million tournaments before it runs into the
  // next seed's range.
  static constexpr long long kTournamentsPerSeed = 100'000'000LL;
  static constexpr long long kFirstHand = 250'000'000'000LL;
  static constexpr long long kHandsPerSeed = 10'000'000'000LL;
  static constexpr std::uint64_t kSeedBlocks = 10'000;
  // Maps seed 1 to block 0, seed 2 to block 1 and seed 0 to block 9999. Blocks repeat after 10,000
  // seeds, so seed 10001 shares its numbers with seed 1.
  long long seed_block() const { return static_cast<long long>((opt_.seed + kSeedBlocks - 1) % kSeedBlocks); }

  HistoryCounts run() {
    const fs::path hh_dir = opt_.out / "hand-histories";
    const fs::path ts_dir = opt_.out / "tournament-summaries";
    fs::create_directories(hh_dir);
    fs::create_directories(ts_dir);
    // Opened once and kept open, as the hands of every tournament go to this stream in turn.
    // Summaries still get a file each.
    if (opt_.one_file) one_file_.open(hh_dir / "HH all tables.txt", std::ios::binary);
    const auto now = chr::floor<chr::seconds>(chr::system_clock::now());
    long total_hands = 0;
    for (long t = 0; t < opt_.tournaments; ++t) {
      // Spread the tournaments over the last two years, oldest first.
      const auto span = chr::days(730);
      // Dividing by one more than the count keeps the starts off both ends of the span: a single
      // tournament starts 365 days ago. Multiplying before dividing keeps the whole-second
      // arithmetic exact to a second.
      const auto start = now - span + chr::duration_cast<chr::seconds>(span) * (t + 1) / (opt_.tournaments + 1);
      total_hands += tournament(hh_dir, ts_dir, kFirstTournament + seed_block() * kTournamentsPerSeed + t * 7, start);
    }
    return {opt_.tournaments, total_hands};
  }

 private:
  // Both ends are included, so pick(0, 6) has seven outcomes.
  long pick(long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng_); }
  std::string new_name() { return fmt::format("Villain{}", next_player_++); }

  // Ten new villains are seated and one is then replaced by the hero, so the table holds exactly
  // one hero. The other methods rely on that when they look for the hero's seat.
  void seat_table(const BuyIn& b) {
    table_.clear();
    for (int i = 0; i < kSeats; ++i) table_.push_back({new_name(), kStartStack, b.bounty, false});
    table_[static_cast<std::size_t>(pick(0, kSeats - 1))] = {opt_.hero, kStartStack, b.bounty, true};
  }

  // Writes the hands and the summary of one tournament and returns the number of hands made. The
  // hero's final place is drawn up front so that the last hand and the summary agree on it.
  long tournament(const fs::path& hh_dir, const fs::path& ts_dir, long long tid, chr::sys_seconds start) {
    const BuyIn& b = kBuyIns[static_cast<std::size_t>(tid % kBuyIns.size())];
    const std::string buyin_text = b.bounty > 0 ? fmt::format("{}+{}+{}", money_short(b.prize), money_short(b.bounty), money_short(b.fee))
                                                : fmt::format("{}+{}", money_short(b.prize), money_short(b.fee));
    const long players = pick(120, 2400);
    remaining_ = players;
    // Multiples of 5 also select index 0 of kBuyIns, so re-entries occur only in the $5+$5+$1
    // tournaments.
    const bool reentry = tid % 5 == 0;
    const long hands = opt_.hands;
    const int tables = hands > 20 ? 2 : 1;
    // The first entry is to end a third of the way in, at index 10 of 30 hands. -1 matches no hand
    // index.
    long hero_first_bust = reentry ? hands / 3 : -1;
    long hero_place = pick(1, players);
    // A hero drawn to finish first is not made to bust in the last hand.
    bool hero_busts_last = hero_place > 1;
    seat_table(b);
    auto when = start;
    long made = 0;
    for (int table = 1; table <= tables; ++table) {
      // Splits the hands without gap or overlap: 25 hands give 0 to 11 and 12 to 24. The index
      // runs on over both tables, so levels and button do not start again.
      const long from = hands * (table - 1) / tables, to = hands * table / tables;
      if (table > 1) seat_table(b);
      std::string text;
      text.reserve(static_cast<std::size_t>(to - from) * 1800);
      for (long h = from; h < to; ++h) {
        const bool hero_bust = h == hero_first_bust || (hero_busts_last && h == hands - 1);
        // The place is passed only for the last hand; the 0 sent otherwise makes hand() take a
        // knocked-out hero's place from the running count.
        hand(text, tid, table, h, when, b, hero_bust, hero_bust && h == hands - 1 ? hero_place : 0);
        text += "\n\n\n";
        when += chr::seconds(pick(40, 110));
        ++made;
      }
      if (opt_.one_file) {
        one_file_ << text;
        continue;
      }
      const fs::path file = hh_dir / fmt::format("HH{} T{} Table {} - No Limit Hold'em {}.txt", ymd_compact(start), tid, table, buyin_text);
      std::ofstream(file, std::ios::binary) << text;
    }
    summary(ts_dir, tid, b, buyin_text, players, start, when, hero_place, reentry);
    return made;
  }

  // One hand: antes and blinds, then either a raise that takes the blinds or
  // an all-in between two players that goes to showdown.
  void hand(std::string& s, long long tid, int table, long index, chr::sys_seconds when, const BuyIn& b,
            bool hero_bust, long hero_place) {
    const Level& lv = kLevels[std::min<std::size_t>(static_cast<std::size_t>(index / kHandsPerLevel), kLevels.size() - 1)];
    // The button moves one seat per hand. Offsets count from it: 1 is the small blind, 2 the big
    // blind, 3 the first to act, and 10 comes back round to the button.
    const int button = static_cast<int>(index % kSeats);
    auto at = [&](int offset) -> Player& { return table_[static_cast<std::size_t>((button + offset) % kSeats)]; };
    auto seat_of = [&](int offset) { return static_cast<std::size_t>((button + offset) % kSeats); };
    if (hero_bust) {
      // The hero busts by shoving, so moves out of the blinds before the hand is written.
      for (std::size_t i = 0; i < table_.size(); ++i)
        if (table_[i].hero && (i == seat_of(1) || i == seat_of(2))) std::swap(table_[i], table_[seat_of(3)]);
    }
    fmt::format_to(std::back_inserter(s), "PokerStars Hand #{}: Tournament #{}, {} USD Hold'em No Limit - Level {} ({}/{}) - {}\n",
                   hand_no_++, tid, b.bounty > 0 ? fmt::format("{}+{}+{}", money_short(b.prize), money_short(b.bounty), money_short(b.fee))
                                                 : fmt::format("{}+{}", money_short(b.prize), money_short(b.fee)),
                   kRoman[std::min<std::size_t>(static_cast<std::size_t>(index / kHandsPerLevel), kRoman.size() - 1)], lv.sb, lv.bb, stamp(when));
    fmt::format_to(std::back_inserter(s), "Table '{} {}' {}-max Seat #{} is the button\n", tid, table, kSeats, button + 1);
    for (int i = 0; i < kSeats; ++i) {
      const Player& p = table_[static_cast<std::size_t>(i)];
      if (b.bounty > 0) fmt::format_to(std::back_inserter(s), "Seat {}: {} ({} in chips, {} bounty)\n", i + 1, p.name, p.stack, money_short(p.bounty));
      else fmt::format_to(std::back_inserter(s), "Seat {}: {} ({} in chips)\n", i + 1, p.name, p.stack);
    }
    std::array<long, kSeats> put{};  // chips each seat put in the pot
    // Moves chips from a stack into the pot and returns what was really paid. A seat with 60 chips
    // asked for 100 pays 60 and is left with 0, so stacks never go negative.
    auto post = [&](std::size_t seat, long want) {
      const long amount = std::min(want, table_[seat].stack);
      table_[seat].stack -= amount;
      put[seat] += amount;
      return amount;
    };
    if (lv.ante > 0)
      for (int i = 1; i <= kSeats; ++i) fmt::format_to(std::back_inserter(s), "{}: posts the ante {}\n", at(i).name, post(seat_of(i), lv.ante));
    // Kept apart because antes do not count towards a bet. With an ante of 12 and a big blind of
    // 100 that seat has put in 112, and put minus antes gives the 100 to be matched.
    const std::array<long, kSeats> antes = put;
    fmt::format_to(std::back_inserter(s), "{}: posts small blind {}\n", at(1).name, post(seat_of(1), lv.sb));
    fmt::format_to(std::back_inserter(s), "{}: posts big blind {}\n", at(2).name, post(seat_of(2), lv.bb));
    s += "*** HOLE CARDS ***\n";
    std::array<int, 52> deck;
    for (int i = 0; i < 52; ++i) deck[static_cast<std::size_t>(i)] = i;
    std::shuffle(deck.begin(), deck.end(), rng_);
    // Positions in the shuffled deck have fixed uses, so no card appears twice: 0 and 1 are the
    // hero's, 2 and 3 the shover's, 4 to 8 the board, 9 and 10 the caller's. Card 25 has rank 12
    // and suit 1, which reads Ad.
    auto card = [&](int i) {
      static constexpr std::string_view ranks = "23456789TJQKA", suits = "hdcs";
      const int c = deck[static_cast<std::size_t>(i)];
      return fmt::format("{}{}", ranks[static_cast<std::size_t>(c % 13)], suits[static_cast<std::size_t>(c / 13)]);
    };
    std::size_t hero_seat = 0;
    for (std::size_t i = 0; i < table_.size(); ++i) if (table_[i].hero) hero_seat = i;
    fmt::format_to(std::back_inserter(s), "Dealt to {} [{} {}]\n", opt_.hero, card(0), card(1));

    // Who shoves: the hero when busting, a short stack, or now and then anyone.
    std::size_t shover = kSeats;
    // Starts after the blinds and takes the first stack below five big blinds in acting order,
    // ending with the button.
    for (int i = 3; i <= kSeats; ++i)
      if (table_[seat_of(i)].stack > 0 && table_[seat_of(i)].stack < 5 * lv.bb) { shover = seat_of(i); break; }
    if (shover == kSeats && pick(0, 6) == 0) shover = seat_of(static_cast<int>(pick(3, kSeats)));
    if (hero_bust) shover = hero_seat;
    const std::size_t bb_seat = seat_of(2);
    std::size_t first_actor = seat_of(3);
    long pot = 0;
    std::vector<std::size_t> busted;
    // A stack no bigger than the big blind could not raise by going all-in, so such a hand is
    // played as an ordinary raise too.
    if (shover == kSeats || table_[shover].stack <= lv.bb) {
      // A raise to 2.5 big blinds that everyone folds to.
      const std::size_t raiser = static_cast<std::size_t>(seat_of(static_cast<int>(pick(3, kSeats))));
      // k counts the ten seats while i walks round the table from the first to act, which leaves
      // the two blinds until last.
      for (std::size_t k = 0, i = first_actor; k < kSeats; ++k, i = (i + 1) % kSeats) {
        if (i == raiser) {
          // The target is a total for the round, capped by the chips available: at a big blind of
          // 100 it is 250, written as "raises 150 to 250". A cap at or below the big blind turns
          // the raise into a call.
          const long to = std::min(table_[i].stack + (put[i] - antes[i]), lv.bb * 5 / 2);
          if (to <= lv.bb) { fmt::format_to(std::back_inserter(s), "{}: calls {}\n", table_[i].name, post(i, to)); continue; }
          post(i, to - (put[i] - antes[i]));
          fmt::format_to(std::back_inserter(s), "{}: raises {} to {}\n", table_[i].name, to - lv.bb, to);
        } else if (i != bb_seat || raiser != bb_seat) {
          fmt::format_to(std::back_inserter(s), "{}: folds\n", table_[i].name);
        }
      }
      // Only the part matched by the highest other bet stays in. With blinds 50/100 and ante 12, a
      // raise to 250 gets 150 back, and the pot is 120 in antes plus 50, 100 and 100, or 370.
      const long bet = put[raiser] - antes[raiser];
      long called = 0;
      for (std::size_t i = 0; i < kSeats; ++i) if (i != raiser) called = std::max(called, put[i] - antes[i]);
      if (bet > called) {
        fmt::format_to(std::back_inserter(s), "Uncalled bet ({}) returned to {}\n", bet - called, table_[raiser].name);
        table_[raiser].stack += bet - called;
        put[raiser] -= bet - called;
      }
      for (long v : put) pot += v;
      table_[raiser].stack += pot;
      fmt::format_to(std::back_inserter(s), "{} collected {} from pot\n", table_[raiser].name, pot);
      s += "*** SUMMARY ***\n";
      fmt::format_to(std::back_inserter(s), "Total pot {} | Rake 0\n", pot);
      fmt::format_to(std::back_inserter(s), "Seat {}: {} collected ({})\n", raiser + 1, table_[raiser].name, pot);
    } else {
      // An all-in called by one player; the rest fold.
      std::size_t caller = bb_seat;
      // Here the caller is the seat that began the hand with the most chips, so that a losing
      // shover is covered if anyone can cover it. put is added back because blinds and antes have
      // already left the stacks.
      if (hero_bust || pick(0, 2) == 0) {
        caller = bb_seat;
        for (std::size_t i = 0; i < kSeats; ++i)
          if (i != shover && table_[i].stack + put[i] > table_[caller].stack + put[caller]) caller = i;
      }
      const long shove_to = table_[shover].stack + (put[shover] - antes[shover]);
      bool acted_shover = false, acted_caller = false;
      // A caller reached before the shove gets no line in this loop; the block after it writes the
      // call.
      for (std::size_t k = 0, i = first_actor; k < kSeats; ++k, i = (i + 1) % kSeats) {
        if (i == shover) {
          post(i, table_[i].stack);
          fmt::format_to(std::back_inserter(s), "{}: raises {} to {} and is all-in\n", table_[i].name, shove_to - lv.bb, shove_to);
          acted_shover = true;
        } else if (i == caller && acted_shover) {
          // Blinds already posted count towards the call: a big blind of 100 facing 3000 owes
          // 2900. post caps this at the stack, so a shorter caller is all-in for less.
          const long need = shove_to - (put[i] - antes[i]);
          const long pay = post(i, need);
          fmt::format_to(std::back_inserter(s), "{}: calls {}{}\n", table_[i].name, pay, table_[i].stack == 0 ? " and is all-in" : "");
          acted_caller = true;
        } else if (acted_shover || i != caller) {
          fmt::format_to(std::back_inserter(s), "{}: folds\n", table_[i].name);
        }
      }
      if (!acted_caller) {
        // The caller sat before the shover: it acts after the others fold round.
        const long need = shove_to - (put[caller] - antes[caller]);
        const long pay = post(caller, need);
        fmt::format_to(std::back_inserter(s), "{}: calls {}{}\n", table_[caller].name, pay, table_[caller].stack == 0 ? " and is all-in" : "");
      }
      // Must run before the winner is paid. When 10000 is called by 8000, the shover gets 2000
      // back and so still has chips after losing.
      const long a = put[shover] - antes[shover], c = put[caller] - antes[caller];
      if (a > c) {
        fmt::format_to(std::back_inserter(s), "Uncalled bet ({}) returned to {}\n", a - c, table_[shover].name);
        table_[shover].stack += a - c;
        put[shover] -= a - c;
      } else if (c > a) {
        fmt::format_to(std::back_inserter(s), "Uncalled bet ({}) returned to {}\n", c - a, table_[caller].name);
        table_[caller].stack += c - a;
        put[caller] -= c - a;
      }
      fmt::format_to(std::back_inserter(s), "*** FLOP *** [{} {} {}]\n", card(4), card(5), card(6));
      fmt::format_to(std::back_inserter(s), "*** TURN *** [{} {} {}] [{}]\n", card(4), card(5), card(6), card(7));
      fmt::format_to(std::back_inserter(s), "*** RIVER *** [{} {} {} {}] [{}]\n", card(4), card(5), card(6), card(7), card(8));
      s += "*** SHOW DOWN ***\n";
      // The hero has to show the same two cards as in the "Dealt to" line.
      fmt::format_to(std::back_inserter(s), "{}: shows [{} {}]\n", table_[shover].name, shover == hero_seat ? card(0) : card(2), shover == hero_seat ? card(1) : card(3));
      fmt::format_to(std::back_inserter(s), "{}: shows [{} {}]\n", table_[caller].name, caller == hero_seat ? card(0) : card(9), caller == hero_seat ? card(1) : card(10));
      // The winner comes from a coin toss, not from the cards shown, and a busting hero's shove
      // loses without a toss.
      const bool shover_wins = !hero_bust && pick(0, 1) == 0;
      const std::size_t winner = shover_wins ? shover : caller, loser = shover_wins ? caller : shover;
      for (long v : put) pot += v;
      table_[winner].stack += pot;
      fmt::format_to(std::back_inserter(s), "{} collected {} from pot\n", table_[winner].name, pot);
      if (table_[loser].stack == 0) {
        if (b.bounty > 0) {
          // Half of the loser's bounty is paid out and the same half is added to the winner's own:
          // knocking out a $5 bounty pays $2.50 and lifts a $5 bounty to $7.50.
          const double half = table_[loser].bounty / 2;
          table_[winner].bounty += half;
          fmt::format_to(std::back_inserter(s), "{} wins {} for eliminating {} and their own bounty increases by {} to {}\n",
                         table_[winner].name, money(half), table_[loser].name, money(half), money(table_[winner].bounty));
        }
        // Other knockouts count down from the field size: among 120 players the first is 120th and
        // the next 119th. The count is held at 2 or above, since first place is no knockout.
        const long place = table_[loser].hero && hero_place > 0 ? hero_place : std::max<long>(2, remaining_--);
        fmt::format_to(std::back_inserter(s), "{} finished the tournament in {} place\n", table_[loser].name, ordinal(place));
        busted.push_back(loser);
      }
      s += "*** SUMMARY ***\n";
      fmt::format_to(std::back_inserter(s), "Total pot {} | Rake 0\n", pot);
      fmt::format_to(std::back_inserter(s), "Board [{} {} {} {} {}]\n", card(4), card(5), card(6), card(7), card(8));
      fmt::format_to(std::back_inserter(s), "Seat {}: {} showed [..] and won ({})\n", winner + 1, table_[winner].name, pot);
      fmt::format_to(std::back_inserter(s), "Seat {}: {} showed [..] and lost\n", loser + 1, table_[loser].name);
    }
    // Busted seats are filled again: a new player, or the hero's re-entry.
    for (std::size_t i = 0; i < table_.size(); ++i) {
      // Keeps ten seats with chips for the next hand, and the hero always at the table.
      if (table_[i].stack > 0) continue;
      if (table_[i].hero) table_[i] = {opt_.hero, kStartStack, b.bounty, true};
      else table_[i] = {new_name(), kStartStack, b.bounty, false};
    }
  }

  void summary(const fs::path& dir, long long tid, const BuyIn& b, const std::string& buyin_text, long players,
               chr::sys_seconds start, chr::sys_seconds end, long hero_place, bool reentry) {
    const double entry_cost = b.prize + b.bounty + b.fee;
    // An eighth is added for re-entries, so 800 players make 900 entries; the pool counts only the
    // prize part, $4,500 at $5 each.
    const long entries = players + players / 8;
    const double pool = (b.prize) * static_cast<double>(entries);
    const long paid = std::max<long>(3, entries / 7);
    // Falls with the square root of the place: from a pool of 4500, first gets 900 and fourth 450.
    // With 900 entries 128 places are paid, and the 129th gets 0.
    auto prize_of = [&](long place) { return place > paid ? 0.0 : pool * 0.2 / std::sqrt(static_cast<double>(place)); };
    std::string s;
    fmt::format_to(std::back_inserter(s), "PokerStars Tournament #{}, No Limit Hold'em\n", tid);
    // The prize-pool and bounty parts are written together, then the fee.
    fmt::format_to(std::back_inserter(s), "Buy-In: {}/{} USD\n", money(b.prize + b.bounty), money(b.fee));
    fmt::format_to(std::back_inserter(s), "{} players\n", entries);
    fmt::format_to(std::back_inserter(s), "Total Prize Pool: {} USD\n", money(pool));
    fmt::format_to(std::back_inserter(s), "Tournament started {}\n", stamp(start));
    auto line = [&](long place, const std::string& name, const std::string& country) {
      const double prize = prize_of(place);
      if (prize > 0) fmt::format_to(std::back_inserter(s), "{:>3}: {} ({}), {} ({:.2f}%)\n", place, name, country, money(prize), prize / pool * 100);
      else fmt::format_to(std::back_inserter(s), "{:>3}: {} ({}),\n", place, name, country);
    };
    // The hero's place is skipped because the hero's own line follows below.
    for (long place = 1; place <= 3; ++place)
      if (place != hero_place) line(place, fmt::format("Winner{}", pick(1, 99999)), std::string(kCountries[static_cast<std::size_t>(place % 8)]));
    // The first entry must rank behind the final one. With 800 players it is placed 634th of 900,
    // or just after the hero's final place if that is lower down.
    if (reentry) line(std::max<long>(hero_place + 1, entries - players / 3), opt_.hero, "Germany");
    // After a re-entry the final line carries the suffix [2], which tells it from the first
    // entry's line.
    line(hero_place, reentry ? opt_.hero + " [2]" : opt_.hero, "Germany");
    fmt::format_to(std::back_inserter(s), "You finished in {} place.\n", ordinal(hero_place));
    if (reentry) fmt::format_to(std::back_inserter(s), "You made 1 re-entry for a total of {}.\n", money(entry_cost));
    fmt::format_to(std::back_inserter(s), "Tournament finished {}\n", stamp(end));
    const fs::path file = dir / fmt::format("TS{} T{} No Limit Hold'em {}.txt", ymd_compact(start), tid, buyin_text);
    std::ofstream(file, std::ios::binary) << s;
  }

  // Must stay the first member: hand_no_ calls seed_block(), which reads opt_, and members are
  // initialised in the order declared.
  HistoryOptions opt_;
  std::ofstream one_file_;
  std::mt19937_64 rng_;
  std::vector<Player> table_;
  long next_player_ = 1;
  long long hand_no_ = kFirstHand + seed_block() * kHandsPerSeed;
  long remaining_ = 0;
};

}  // namespace

// Each call starts a new Generator, so player names and hand numbers begin again from the seed's
// first ones.
HistoryCounts write_history(const HistoryOptions& options) { return Generator(options).run(); }

}  // namespace chiplore::bench
