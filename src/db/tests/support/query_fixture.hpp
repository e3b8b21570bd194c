// A database file in a fresh folder, with terse writers of tournament and
// hand rows for the query, correction and backup tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "db/database.hpp"
#include "support/temp_dir.hpp"

// Tests fill EntryFields and HandFields with designated initializers that name
// only the columns they care about; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace chiplore::db::testing {

// Columns of one tournaments row; unset optionals are written as NULL.
struct EntryFields {
  std::string tournament_id;
  // Tournament id and entry number are unique together, so a second row for the same tournament
  // needs another number here.
  std::int64_t entry_number = 1;
  std::string name = "Test Tournament";
  std::string status = "Finished";
  // Written as given: the total is not summed from the three parts, so a test that relies on it
  // must set it too.
  double buyin_prizepool = 0, buyin_bounty = 0, buyin_fee = 0, buyin_total = 0;
  std::string currency = "USD";
  std::optional<std::string> start_time, end_time, last_played_at, accounting_date, summary_json, source_path;
  std::optional<std::int64_t> finish_position;
  double prize_amount = 0, bounties_won = 0;
  // Also written as given. Adding rows with hand() does not make the fixture raise hands_count.
  std::int64_t hands_count = 0, adjusted = 0;
};

struct HandFields {
  std::string hand_id;
  std::string tournament_id;
  std::optional<std::string> played_at;
  // Unlike the other optionals this one has a value by default, so a hand without a hero needs an
  // explicit std::nullopt.
  std::optional<std::string> hero_name = "Hero";
  std::string winners;
  double ending_stack = 1000, stack_bb = 50;
  std::optional<double> net_bb, net_ev_bb, net_ev_chips;
  std::int64_t was_all_in = 0;
  std::string imported_at = "2025-01-01T00:00:00+00:00";
  std::optional<std::string> table_id, source_path;
};

// Owns the folder, the path and the open connection for one test. Its writers insert exactly the
// fields they are given, which lets a test build states that the normal storing code might not
// produce.
class QueryDb {
 public:
  QueryDb() : QueryDb("chiplore.sqlite3") {}
  // The initializers depend on the member order: the path is built from the folder, and the
  // database is opened from the path.
  explicit QueryDb(const std::string& file) : path_(dir_ / file), db_(open_or_die(path_)) {}

  const Database& db() const { return db_; }
  const std::filesystem::path& path() const { return path_; }
  const TempDir& dir() const { return dir_; }

  // A failed ASSERT returns from this function only. The test is marked as failed but carries on
  // with its next statement.
  template <class... Args>
  void exec(const std::string& sql, const Args&... args) {
    auto guard = lock_connection(db_);
    ASSERT_TRUE(guard) << guard.error().message();
    auto done = guard->execute(sql, args...);
    ASSERT_TRUE(done) << sql << ": " << done.error().message();
  }

  // A failed query is reported as a test failure and then also gives nullopt, so an empty result
  // alone does not tell the two apart.
  template <class T, class... Args>
  std::optional<T> value(const std::string& sql, const Args&... args) {
    auto guard = lock_connection(db_);
    EXPECT_TRUE(guard);
    auto v = guard->query_value<T>(sql, args...);
    EXPECT_TRUE(v) << sql << ": " << v.error().message();
    return v ? *v : std::nullopt;
  }

  // A plain INSERT with no conflict clause, so a repeated key fails the test instead of replacing
  // the row. updated_at is a fixed time, which makes later changes to it visible.
  void entry(const EntryFields& e) {
    exec("INSERT INTO tournaments (tournament_id, entry_number, name, status, buyin_prizepool, buyin_bounty, "
         "buyin_fee, buyin_total, currency, start_time, end_time, last_played_at, accounting_date, summary_json, "
         "source_path, finish_position, prize_amount, bounties_won, hands_count, adjusted, updated_at) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, "
         "'2025-01-01T00:00:00+00:00')",
         e.tournament_id, e.entry_number, e.name, e.status, e.buyin_prizepool, e.buyin_bounty, e.buyin_fee,
         e.buyin_total, e.currency, e.start_time, e.end_time, e.last_played_at, e.accounting_date, e.summary_json,
         e.source_path, e.finish_position, e.prize_amount, e.bounties_won, e.hands_count, e.adjusted);
  }

  // Inserts the hand row alone: no tournament row is created or updated to match it.
  void hand(const HandFields& h) {
    exec("INSERT INTO hands (hand_id, tournament_id, table_id, played_at, hero_name, ending_stack, stack_bb, "
         "net_bb, net_ev_bb, net_ev_chips, was_all_in, winners, imported_at, source_path) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
         h.hand_id, h.tournament_id, h.table_id, h.played_at, h.hero_name, h.ending_stack, h.stack_bb, h.net_bb,
         h.net_ev_bb, h.net_ev_chips, h.was_all_in, h.winners, h.imported_at, h.source_path);
  }

  // A child row of a hand, so cascades can be seen.
  void seat(const std::string& hand_id, std::int64_t seat, const std::string& name) {
    exec("INSERT INTO hand_players (hand_id, seat_number, screen_name) VALUES (?1, ?2, ?3)", hand_id, seat, name);
  }

  // Takes a table name, which is joined into the SQL because SQLite can't bind identifiers as
  // parameters. A failed query gives -1, which no real count can equal.
  std::int64_t count(const std::string& table) {
    return value<std::int64_t>("SELECT COUNT(*) FROM " + table).value_or(-1);
  }

 private:
  // Runs while members are being initialized, where a gtest ASSERT can't be used because it needs
  // a void function. The exception ends the test instead.
  static Database open_or_die(const std::filesystem::path& path) {
    auto db = open_database(path);
    if (!db) throw std::runtime_error("open_database failed: " + db.error().message());
    return std::move(*db);
  }

  // Keep this order. Members are destroyed in reverse, so the database goes first and the folder
  // last.
  TempDir dir_;
  std::filesystem::path path_;
  Database db_;
};

}  // namespace chiplore::db::testing
