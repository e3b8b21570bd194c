// Storing hands into the database file: the rate on an empty file, the rate
// after a large history is stored, the rate of storing unchanged hands again
// (skipped by their source hash), and the file size per hand.
//
//   db_bench [--hands N] [--per-file N] [--dir PATH]
//
// --hands: hands stored before the second measurement (default 1,000,000).
// --per-file: hands per store_hands call, one tournament per file (default 200).
// --dir: folder for the database file (default: a fresh temporary folder,
// removed afterwards).
//
// Prints name=value lines. Only the store_hands calls are timed; the hands
// are built in memory beforehand, ten seats and about forty actions each.
// The *_cpu figures count the thread's processor time in place of the clock,
// which keeps them comparable on a machine busy with other work.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "db/database.hpp"
#include "db/store_hands.hpp"
#include "models/stored_hand.hpp"

#include "support/rng.hpp"
#include "support/utc_time.hpp"

namespace {

using chiplore::models::StoredAction;
using chiplore::models::StoredHand;

constexpr std::int64_t kMeasured = 10'000;

using chiplore::bench::Rng;
using chiplore::bench::utc_time;

std::string hex16(std::uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// Hand number `index` of the whole history: files of `per_file` hands, one
// tournament each, a hand every 40 seconds.
StoredHand make_hand(std::int64_t index, std::int64_t per_file) {
  Rng rng(static_cast<std::uint64_t>(index));
  const std::int64_t tournament = index / per_file;
  const std::int64_t hand_in_tournament = index % per_file;
  const double big_blind = 20.0 * static_cast<double>(1 + hand_in_tournament / 10);

  StoredHand h;
  h.hand_id = std::to_string(250'000'000'000 + index);
  h.tournament_id = std::to_string(3'800'000'000 + tournament);
  h.table_id = h.tournament_id + " " + std::to_string(1 + rng.below(40));
  h.played_at = utc_time(1'735'689'600 + index * 40);
  h.hero_name = "HeroPlayer";
  h.source_path = "/home/player/PokerStars/HandHistory/HeroPlayer/HH20250101 T" + h.tournament_id +
                  " No Limit Hold'em $4.40 + $5 + $0.60.txt";
  h.source_hash = hex16(rng.next());
  h.tournament_name = "Tournament #" + h.tournament_id;
  h.game_type = "Hold'em No Limit";
  h.buyin_prizepool = 4.4;
  h.buyin_bounty = 5.0;
  h.buyin_fee = 0.6;
  h.buyin_total = 10.0;
  h.currency = "USD";
  h.big_blind = big_blind;

  const int hero_seat = 1 + static_cast<int>(tournament % 10);
  for (int seat = 1; seat <= 10; ++seat) {
    const std::string name = seat == hero_seat ? "HeroPlayer" : "Villain" + std::to_string(seat * 1000 + rng.below(1000));
    const double stack = 1000.0 + rng.below(9000);
    h.players.push_back({seat, name, stack, 5.0, seat == hero_seat});
  }

  // Antes and blinds, then about thirty decisions spread over the streets.
  std::int64_t seq = 0;
  auto act = [&](const char* street, int seat, const char* type, std::optional<double> amount) {
    h.actions.push_back(StoredAction{seq++, street, h.players[static_cast<std::size_t>(seat)].screen_name, type, amount});
  };
  for (int seat = 0; seat < 10; ++seat) act("Preflop", seat, "PostAnte", big_blind / 8);
  act("Preflop", 1, "PostSmallBlind", big_blind / 2);
  act("Preflop", 2, "PostBigBlind", big_blind);
  static constexpr const char* kStreets[] = {"Preflop", "Flop", "Turn", "River"};
  static constexpr const char* kTypes[] = {"Fold", "Call", "Raise", "Check", "Bet", "Call"};
  const int decisions = 24 + rng.below(9);
  for (int d = 0; d < decisions; ++d) {
    const char* type = kTypes[rng.below(6)];
    const bool priced = type[0] != 'F' && type[1] != 'h';
    act(kStreets[d * 4 / decisions], d % 10, type, priced ? std::optional<double>(big_blind * (1 + rng.below(4))) : std::nullopt);
  }

  const int winner = rng.below(10);
  const bool bounty = rng.below(12) == 0;
  for (int seat = 0; seat < 10; ++seat) {
    const auto& p = h.players[static_cast<std::size_t>(seat)];
    const double net = seat == winner ? big_blind * 6 : -big_blind / 2;
    h.results.push_back({p.screen_name, p.initial_stack + net, net, 5.0, std::nullopt,
                         seat == winner && bounty ? 1 : 0});
  }
  if (bounty) {
    const auto& w = h.players[static_cast<std::size_t>(winner)].screen_name;
    h.bounty_awards.push_back({w, h.players[static_cast<std::size_t>((winner + 3) % 10)].screen_name, 2.5});
  }
  h.winners = h.players[static_cast<std::size_t>(winner)].screen_name;

  const auto& hero = h.players[static_cast<std::size_t>(hero_seat - 1)];
  const auto& hero_result = h.results[static_cast<std::size_t>(hero_seat - 1)];
  h.initial_stack = hero.initial_stack;
  h.ending_stack = hero_result.ending_stack;
  h.net_chips = hero_result.net_result_chips;
  h.net_bb = h.net_chips / big_blind;
  h.stack_bb = h.ending_stack / big_blind;
  h.bounty_won = hero_seat - 1 == winner && bounty ? 2.5 : 0.0;
  h.was_all_in = rng.below(15) == 0;
  return h;
}

struct Options {
  std::int64_t hands = 1'000'000;
  std::int64_t per_file = 200;
  std::filesystem::path dir;
};

bool parse_args(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return false;
    if (arg == "--hands") {
      options.hands = std::atoll(argv[++i]);
    } else if (arg == "--per-file") {
      options.per_file = std::atoll(argv[++i]);
    } else if (arg == "--dir") {
      options.dir = argv[++i];
    } else {
      return false;
    }
  }
  return options.hands >= 0 && options.per_file > 0;
}

// Stores hands [first, first + count) file by file; gives the hands written
// and the seconds spent inside store_hands.
struct Run {
  std::uint64_t written = 0;
  double seconds = 0.0;
  double cpu_seconds = 0.0;
};

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

bool store_range(const chiplore::db::Database& db, std::int64_t first, std::int64_t count, std::int64_t per_file,
                 Run& run) {
  std::vector<StoredHand> file;
  for (std::int64_t begin = first; begin < first + count;) {
    // Files follow the tournament boundaries of the history.
    const std::int64_t end = std::min(first + count, (begin / per_file + 1) * per_file);
    file.clear();
    for (std::int64_t i = begin; i < end; ++i) file.push_back(make_hand(i, per_file));
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_seconds();
    auto written = chiplore::db::store_hands(db, file);
    run.cpu_seconds += thread_cpu_seconds() - cpu_start;
    run.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!written) {
      std::fprintf(stderr, "store_hands failed: %s\n", written.error().chain().c_str());
      return false;
    }
    run.written += *written;
    begin = end;
  }
  return true;
}

std::uintmax_t file_bytes(const std::filesystem::path& db_path) {
  std::uintmax_t total = 0;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(db_path.string() + suffix, ec);
    if (!ec) total += size;
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_args(argc, argv, options)) {
    std::fprintf(stderr, "usage: db_bench [--hands N] [--per-file N] [--dir PATH]\n");
    return 2;
  }
  const bool temporary = options.dir.empty();
  if (temporary) {
    options.dir = std::filesystem::temp_directory_path() / ("chiplore-db-bench-" + std::to_string(::getpid()));
  }
  const auto db_path = options.dir / "chiplore.sqlite3";
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db_path.string() + suffix, ec);

  int status = 0;
  {
    auto db = chiplore::db::open_database(db_path);
    if (!db) {
      std::fprintf(stderr, "open failed: %s\n", db.error().chain().c_str());
      return 1;
    }
    const std::int64_t first_batch = std::min(kMeasured, std::max<std::int64_t>(options.hands, 1));
    const std::int64_t history = std::max(options.hands, first_batch);
    Run empty, fill, grown, again;
    bool ok = store_range(*db, 0, first_batch, options.per_file, empty) &&
              store_range(*db, first_batch, history - first_batch, options.per_file, fill) &&
              store_range(*db, history, kMeasured, options.per_file, grown) &&
              store_range(*db, 0, first_batch, options.per_file, again);
    if (!ok || again.written != 0) {
      if (ok) std::fprintf(stderr, "unchanged hands were written again: %llu\n",
                           static_cast<unsigned long long>(again.written));
      status = 1;
    } else {
      const std::int64_t stored = history + kMeasured;
      std::printf("hands_before_second_run=%lld\n", static_cast<long long>(history));
      std::printf("store_hands_per_s_empty=%.0f\n", static_cast<double>(empty.written) / empty.seconds);
      if (fill.written > 0) {
        std::printf("store_hands_per_s_fill=%.0f\n", static_cast<double>(fill.written) / fill.seconds);
      }
      std::printf("store_hands_per_s_at_1m=%.0f\n", static_cast<double>(grown.written) / grown.seconds);
      std::printf("restore_unchanged_per_s=%.0f\n", static_cast<double>(first_batch) / again.seconds);
      std::printf("store_hands_per_cpu_s_empty=%.0f\n", static_cast<double>(empty.written) / empty.cpu_seconds);
      std::printf("store_hands_per_cpu_s_at_1m=%.0f\n", static_cast<double>(grown.written) / grown.cpu_seconds);
      std::printf("file_bytes_per_hand=%.0f\n",
                  static_cast<double>(file_bytes(db_path)) / static_cast<double>(stored));
    }
  }
  if (temporary) std::filesystem::remove_all(options.dir, ec);
  return status;
}
