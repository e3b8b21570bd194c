/*
 * Fills a chiplore database with generated tournament entries, hands and seats, sets up a data
 * folder around such a database, and reads the options that size it. fill_data_home opens the
 * database and hands it to fill_dashboard_database only when its file did not exist before, then
 * writes the settings in either case. The filling runs under one connection lock and inside one
 * transaction, with its random choices drawn from a single generator. Database failures go through
 * must, which ends the program, so no caller gets an error back.
 */
#include "support/dashboard_fill.hpp"

#include <algorithm>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/config_store.hpp"
#include "support/die.hpp"
#include "support/rng.hpp"
#include "support/utc_time.hpp"

namespace chiplore::bench {

using chiplore::db::Connection;

// Entries spread over two years up to now, a few live, some in euros and
// pounds, most with a summary text; each with its hands and their seats.
void fill_dashboard_database(const db::Database& db, std::int64_t entries, int hands_per_entry, std::int64_t recent) {
  auto guard = must(chiplore::db::lock_connection(db), "lock");
  Connection& conn = guard.connection();
  must(conn.execute_batch("BEGIN"), "begin");
  // The fixed seed repeats the same draws for the same arguments, while the times still follow the
  // clock. Adding or removing a draw shifts the values drawn after it.
  Rng rng(42);
  const std::int64_t now = std::time(nullptr);
  const std::string summary(600, 's');
  // add_hands holds this by reference and counts it on across entries, so no two hands share an
  // id.
  std::int64_t hand_no = 100'000'000;
  auto add_hands = [&](const std::string& tid, std::int64_t start, int count) {
    for (int h = 0; h < count; ++h) {
      const std::string hand_id = std::to_string(hand_no++);
      // The chip columns agree with each other: hand 50 starts at 5050 and ends at 5100, so
      // net_chips is 50, net_bb 0.5 at a big blind of 100, and stack_bb 51.
      must(conn.execute("INSERT INTO hands (hand_id, tournament_id, table_id, played_at, hero_name, initial_stack, "
                         "ending_stack, net_chips, big_blind, net_bb, stack_bb, was_all_in, winners, source_path, "
                         "source_hash, imported_at) VALUES (?1, ?2, ?3, ?4, 'Hero', ?5, ?6, ?7, 100, ?8, ?9, ?10, "
                         "'Villain', '/hh/file.txt', ?11, ?12)",
                         hand_id, tid, tid + " 1", utc_time(start + h * 90), 5000.0 + h, 5000.0 + h * 2,
                         static_cast<double>(h), h / 100.0, (5000.0 + h * 2) / 100, rng.below(20) == 0 ? 1 : 0,
                         fmt::format("{:016x}", rng.next()), utc_time(now)),
            "insert hand");
      // Seat 1 is the hero, under the same name as hero_name in the hands row and in the settings
      // saved by fill_data_home.
      for (int seat = 1; seat <= 6; ++seat) {
        must(conn.execute("INSERT INTO hand_players (hand_id, seat_number, screen_name, initial_stack, is_hero) "
                           "VALUES (?1, ?2, ?3, 5000, ?4)",
                           hand_id, seat, seat == 1 ? std::string("Hero") : fmt::format("Player{}", rng.below(5000)),
                           seat == 1 ? 1 : 0),
              "insert seat");
      }
    }
  };
  for (std::int64_t i = 0; i < entries; ++i) {
    // Ids count up from three billion, well below kLongTournament, which is added after the loop.
    const std::string tid = std::to_string(3'000'000'000 + i);
    const bool in_session = i < recent;
    // Behind a session the rest of the history ends three days before it.
    const std::int64_t start = in_session ? now - 7200 - rng.below(2 * 86400)
                                          : now - (recent > 0 ? 3 * 86400 : 0) - rng.below(730 * 86400);
    // The draw stands before the session test, so it is made for session entries too and the
    // sequence does not depend on `recent`.
    const bool live = rng.below(200) == 0 && !in_session;
    // One draw serves both comparisons below: 0 gives euros, 1 pounds and the other values
    // dollars.
    const int pick = rng.below(10);
    const char* currency = pick == 0 ? "EUR" : pick == 1 ? "GBP" : "USD";
    const double buy_in = std::vector<double>{1.1, 3.3, 5.5, 11, 22, 55, 109, 215}[static_cast<std::size_t>(rng.below(8))];
    const bool cashed = rng.below(6) == 0;
    // A live entry gets empty optionals for its end time and finishing place. The amounts derive
    // from the buy-in: 22 splits into 19.8 and 2.2, and a cashed entry wins 66 plus 11 in
    // bounties.
    must(conn.execute("INSERT INTO tournaments (tournament_id, entry_number, name, game_type, tournament_type, "
                       "buyin_prizepool, buyin_fee, buyin_total, currency, total_players, start_time, end_time, "
                       "finish_position, prize_amount, status, summary_json, source_path, updated_at, "
                       "last_played_at, hands_count, stack_chips, stack_bb, bounties_won, bounty_count) "
                       "VALUES (?1, 1, ?2, 'Hold''em No Limit', 'Bounty Builder', ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                       "?11, ?12, ?13, '/ts/summary.txt', ?14, ?15, ?16, ?17, ?18, ?19, ?20)",
                       tid, fmt::format("Bounty Builder ${}", buy_in), buy_in * 0.9, buy_in * 0.1, buy_in, currency,
                       static_cast<std::int64_t>(100 + rng.below(5000)), utc_time(start),
                       live ? std::optional<std::string>() : std::optional<std::string>(utc_time(start + 7200)),
                       live ? std::optional<std::int64_t>() : std::optional<std::int64_t>(1 + rng.below(900)),
                       cashed ? buy_in * 3 : 0.0, live ? "Live" : "Finished",
                       rng.below(10) == 0 ? std::optional<std::string>() : std::optional<std::string>(summary),
                       utc_time(now), utc_time(start + 7000), static_cast<std::int64_t>(hands_per_entry), 8000.0,
                       40.0, cashed ? buy_in / 2 : 0.0, cashed ? 1 : 0),
          "insert entry");
    add_hands(tid, start, hands_per_entry);
  }
  must(conn.execute("INSERT INTO tournaments (tournament_id, entry_number, name, status, updated_at) "
                     "VALUES (?1, 1, 'Long one', 'Live', ?2)",
                     kLongTournament, utc_time(now)),
        "insert long entry");
  add_hands(std::string(kLongTournament), now - 86400, kLongTournamentHands);
  // The commit has to come before the checkpoint, which SQLite refuses while this connection has a
  // write transaction open.
  must(conn.execute_batch("COMMIT"), "commit");
  // One huge transaction leaves the whole file in the write-ahead log; a
  // file in use is checkpointed every thousand pages, so fold it in.
  must(conn.execute_batch("PRAGMA wal_checkpoint(TRUNCATE);"), "checkpoint");
}

void fill_data_home(const std::filesystem::path& data_home, std::int64_t entries, int hands_per_entry,
                    std::int64_t recent) {
  namespace fs = std::filesystem;
  const fs::path folder = data_home / "com.chiplore.app";
  const fs::path file = folder / "chiplore.sqlite3";
  // Taken before open_database, because a file created by opening would look like one filled
  // earlier.
  const bool filled = fs::exists(file);
  fs::create_directories(folder);
  const db::Database db = must(db::open_database(file), "open");
  if (!filled) fill_dashboard_database(db, entries, hands_per_entry, recent);
  // Loaded first so that the settings not set here keep their values when the row is saved.
  models::AppConfig config = must(db::load_config(db), "load config");
  config.hero_name = "Hero";
  config.hand_history_dir = (data_home / "hands").string();
  config.tournament_summary_dir = (data_home / "summaries").string();
  fs::create_directories(data_home / "hands");
  fs::create_directories(data_home / "summaries");
  must(db::save_config_row(db, config), "save config");
}

FillOptions parse_fill_options(int argc, char** argv, int default_runs, bool allow_dir) {
  FillOptions o;
  o.runs = default_runs;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the argument after the current one and moves i onto it, so the loop does not read the
    // value as an option.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) die(std::string(arg) + " needs a value");
      return argv[++i];
    };
    if (arg == "--entries") {
      o.entries = std::stoll(next());
    } else if (arg == "--hands-per-entry") {
      o.hands_per_entry = std::stoi(next());
    } else if (arg == "--runs") {
      // Zero or a negative number of runs becomes one, whereas bad counts end the program below.
      o.runs = std::max(1, std::stoi(next()));
    } else if (allow_dir && arg == "--dir") {
      o.dir = next();
    } else {
      die("unknown option " + std::string(arg));
    }
  }
  // Zero hands per entry is allowed and gives entries without hands; zero entries is not.
  if (o.entries < 1 || o.hands_per_entry < 0) die("counts must be positive");
  return o;
}

}  // namespace chiplore::bench
