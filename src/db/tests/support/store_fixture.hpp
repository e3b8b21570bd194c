// A database file in a fresh folder and a realistic stored hand, for the
// tests of storing hands and summaries and of refreshing tournaments.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "db/database.hpp"
#include "models/stored_hand.hpp"
#include "support/temp_dir.hpp"

namespace chiplore::db::testing {

// Gives each test its own database and takes the connection lock anew for each statement, so code
// under test can use db() between calls.
class StoreDb {
 public:
  // Relies on the declaration order below: folder, then path, then database.
  StoreDb() : path_(dir_ / "chiplore.sqlite3"), db_(open(path_)) {}

  const Database& db() const { return db_; }

  template <class... Args>
  void exec(std::string_view sql, const Args&... args) {
    auto guard = lock_connection(db_);
    ASSERT_TRUE(guard) << guard.error().message();
    auto done = guard->execute(sql, args...);
    ASSERT_TRUE(done) << sql << ": " << done.error().message();
  }

  // The first column of the first row; nullopt for no row or NULL.
  template <ColumnValue T, class... Args>
  std::optional<T> value(std::string_view sql, const Args&... args) {
    auto guard = lock_connection(db_);
    EXPECT_TRUE(guard) << guard.error().message();
    if (!guard) return std::nullopt;
    // Asking for an optional T separates two empty cases: the outer one is empty when there is no
    // row, the inner one when the column is NULL. Both end up as nullopt.
    auto got = guard->query_value<std::optional<T>>(sql, args...);
    EXPECT_TRUE(got) << sql << ": " << got.error().message();
    if (!got || !*got) return std::nullopt;
    return **got;
  }

  // Takes a whole statement, so it reads any single integer, such as a flag column, as well as
  // COUNT(*). No row, NULL or a failure gives -1.
  std::int64_t count(std::string_view sql) { return value<std::int64_t>(sql).value_or(-1); }

 private:
  // Throws because a constructor's initializer has no other way to stop the test when opening
  // fails.
  static Database open(const std::filesystem::path& path) {
    auto db = open_database(path);
    if (!db) throw std::runtime_error(db.error().chain());
    return std::move(*db);
  }

  // The order matters at both ends: each member is built from the one before, and the database is
  // destroyed before its folder.
  TempDir dir_;
  std::filesystem::path path_;
  Database db_;
};

// A ten-seat hand of `tournament_id` in which the hero wins a small pot.
inline models::StoredHand make_hand(const std::string& hand_id, const std::string& tournament_id,
                                    const std::string& played_at = "2025-03-02T18:04:09+00:00") {
  models::StoredHand h;
  h.hand_id = hand_id;
  h.tournament_id = tournament_id;
  h.table_id = tournament_id + " 4";
  h.played_at = played_at;
  h.hero_name = "Hero";
  // The hero's figures agree: 1500 plus 120 is 1620, and with a big blind of 40 that is a net of 3
  // and a stack of 40.5 big blinds.
  h.initial_stack = 1500;
  h.ending_stack = 1620;
  h.net_chips = 120;
  h.big_blind = 40;
  h.net_bb = 3;
  h.stack_bb = 40.5;
  h.winners = "Hero";
  h.source_path = "/home/p/HandHistory/HH20250302 T" + tournament_id + ".txt";
  h.source_hash = "a1b2c3d4e5f60718";
  h.tournament_name = "Tournament #" + tournament_id;
  h.game_type = "Hold'em No Limit";
  h.buyin_prizepool = 4.4;
  h.buyin_bounty = 5;
  h.buyin_fee = 0.6;
  // The sum of the three parts above: 4.4 + 5 + 0.6.
  h.buyin_total = 10;
  h.currency = "USD";
  for (std::int64_t seat = 1; seat <= 10; ++seat) {
    // The hero takes seat 4, so there is no Villain4. Names must match between players, results
    // and actions.
    const std::string name = seat == 4 ? "Hero" : "Villain" + std::to_string(seat);
    h.players.push_back({seat, name, 1500, 5.0, seat == 4});
    h.results.push_back({name, name == "Hero" ? 1620.0 : 1487.0, name == "Hero" ? 120.0 : -13.0, 5.0,
                         std::nullopt, 0});
  }
  // Needs the players filled in first: index seq is seat seq + 1. The later actions continue the
  // numbering from 10.
  for (std::int64_t seq = 0; seq < 10; ++seq) h.actions.push_back({seq, "Preflop", h.players[seq].screen_name, "PostAnte", 5.0});
  h.actions.push_back({10, "Preflop", "Villain5", "PostSmallBlind", 20.0});
  h.actions.push_back({11, "Preflop", "Villain6", "PostBigBlind", 40.0});
  h.actions.push_back({12, "Preflop", "Hero", "Raise", 80.0});
  // A fold carries no amount, which covers the empty optional.
  h.actions.push_back({13, "Preflop", "Villain6", "Fold", std::nullopt});
  return h;
}

}  // namespace chiplore::db::testing
