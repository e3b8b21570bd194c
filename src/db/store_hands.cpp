#include "db/store_hands.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>

#include <sqlite3.h>

#include "db/clock.hpp"
#include "db/refresh_tournament.hpp"

namespace chiplore::db {
namespace {

using models::StoredAction;
using models::StoredBountyAward;
using models::StoredHand;
using models::StoredResult;
using models::StoredSeat;

constexpr std::string_view kSelectHash = "SELECT source_hash FROM hands WHERE hand_id = ?1";

// Entry 1 of the hand's tournament: a placeholder until a summary arrives.
// On conflict each column follows its own rule, so values from a summary or a
// correction are never overwritten by what a hand header says.
constexpr std::string_view kUpsertPlaceholder =
    "INSERT INTO tournaments (tournament_id, entry_number, name, game_type, buyin_prizepool, buyin_bounty, "
    "buyin_fee, buyin_total, currency, start_time, status, source_path, updated_at) "
    "VALUES (?1, 1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 'Live', ?10, ?11) "
    "ON CONFLICT (tournament_id, entry_number) DO UPDATE SET "
    "name = CASE WHEN tournaments.name LIKE 'Tournament #%' THEN excluded.name ELSE tournaments.name END, "
    "game_type = COALESCE(tournaments.game_type, excluded.game_type), "
    "buyin_prizepool = CASE WHEN tournaments.buyin_prizepool = 0 THEN excluded.buyin_prizepool "
    "ELSE tournaments.buyin_prizepool END, "
    "buyin_bounty = CASE WHEN tournaments.buyin_bounty = 0 THEN excluded.buyin_bounty "
    "ELSE tournaments.buyin_bounty END, "
    "buyin_fee = CASE WHEN tournaments.buyin_fee = 0 THEN excluded.buyin_fee ELSE tournaments.buyin_fee END, "
    "buyin_total = CASE WHEN tournaments.buyin_total = 0 THEN excluded.buyin_total "
    "ELSE tournaments.buyin_total END, "
    // 'USD' stands for "not known": a stored other currency wins, then a new one.
    "currency = CASE WHEN tournaments.currency <> 'USD' THEN tournaments.currency "
    "WHEN excluded.currency <> 'USD' THEN excluded.currency ELSE 'USD' END, "
    "start_time = COALESCE(tournaments.start_time, excluded.start_time), "
    "status = CASE WHEN tournaments.status = 'Finished' THEN 'Finished' ELSE 'Live' END, "
    "updated_at = excluded.updated_at";

constexpr std::string_view kUpsertHand =
    "INSERT INTO hands (hand_id, tournament_id, table_id, played_at, hero_name, initial_stack, ending_stack, "
    "net_chips, net_ev_chips, big_blind, net_bb, net_ev_bb, stack_bb, bounty_won, was_all_in, winners, "
    "source_path, source_hash, imported_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19) "
    "ON CONFLICT (hand_id) DO UPDATE SET "
    "tournament_id = excluded.tournament_id, table_id = excluded.table_id, played_at = excluded.played_at, "
    "hero_name = excluded.hero_name, initial_stack = excluded.initial_stack, "
    "ending_stack = excluded.ending_stack, net_chips = excluded.net_chips, "
    "net_ev_chips = excluded.net_ev_chips, big_blind = excluded.big_blind, net_bb = excluded.net_bb, "
    "net_ev_bb = excluded.net_ev_bb, stack_bb = excluded.stack_bb, bounty_won = excluded.bounty_won, "
    "was_all_in = excluded.was_all_in, winners = excluded.winners, source_path = excluded.source_path, "
    "source_hash = excluded.source_hash, imported_at = excluded.imported_at";

// The detail tables, in the order their rows are replaced.
struct ChildTable {
  std::string_view delete_sql;
  std::string_view insert_head;  // up to and including VALUES
  int columns;
};

constexpr ChildTable kPlayers{
    "DELETE FROM hand_players WHERE hand_id = ?1",
    "INSERT INTO hand_players (hand_id, seat_number, screen_name, initial_stack, initial_bounty, is_hero) VALUES ",
    6};
constexpr ChildTable kActions{
    "DELETE FROM hand_actions WHERE hand_id = ?1",
    "INSERT INTO hand_actions (hand_id, sequence, street, player, action_type, amount) VALUES ", 6};
constexpr ChildTable kResults{
    "DELETE FROM hand_results WHERE hand_id = ?1",
    "INSERT INTO hand_results (hand_id, screen_name, ending_stack, net_result_chips, ending_bounty, "
    "net_result_bounty, bounties_won_count) VALUES ",
    7};
constexpr ChildTable kBountyAwards{
    "DELETE FROM bounty_awards WHERE hand_id = ?1",
    "INSERT INTO bounty_awards (hand_id, winner, eliminated, amount) VALUES ", 4};

// Binds values to consecutive parameters, keeping the first failure. Texts
// are bound without a copy: every bound string outlives the statement's run
// (the caller's hands, or locals of the writer), and copying them was a
// measurable share of the cost of a hand.
class Binder {
 public:
  Binder(Statement& stmt, int first) : stmt_(stmt), index_(first) {}

  template <class T>
  Binder& operator<<(const T& value) {
    if (status_) status_ = stmt_.bind(index_, value);
    ++index_;
    return *this;
  }
  Binder& operator<<(const std::string& value) {
    if (status_) status_ = bind_static(value);
    ++index_;
    return *this;
  }
  Binder& operator<<(const std::optional<std::string>& value) {
    if (!value) return *this << std::nullopt;
    return *this << *value;
  }

  Result<void> status() && { return std::move(status_); }

 private:
  Result<void> bind_static(const std::string& value) {
    const int rc = sqlite3_bind_text64(stmt_.handle(), index_, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (rc != SQLITE_OK) return fail("{}", sqlite3_errstr(rc));
    return {};
  }

  Statement& stmt_;
  int index_;
  Result<void> status_;
};

void bind_row(Binder& b, const std::string& hand_id, const StoredSeat& s) {
  b << hand_id << s.seat_number << s.screen_name << s.initial_stack << s.initial_bounty << s.is_hero;
}
void bind_row(Binder& b, const std::string& hand_id, const StoredAction& a) {
  b << hand_id << a.sequence << a.street << a.player << a.action_type << a.amount;
}
void bind_row(Binder& b, const std::string& hand_id, const StoredResult& r) {
  b << hand_id << r.screen_name << r.ending_stack << r.net_result_chips << r.ending_bounty << r.net_result_bounty
    << r.bounties_won_count;
}
void bind_row(Binder& b, const std::string& hand_id, const StoredBountyAward& a) {
  b << hand_id << a.winner << a.eliminated << a.amount;
}

// Replaces a hand's rows of one detail table. Rows go in through INSERTs of
// 2^k rows each (largest first, list order kept), which spares most of the
// per-statement cost of one INSERT per row; each size is prepared once and
// borrowed from the connection's cache for the whole call.
class ChildWriter {
 public:
  static constexpr int kLargestChunkLog2 = 6;  // 64 rows per statement at most

  ChildWriter(Connection& conn, const ChildTable& table) : conn_(conn), table_(table) {}

  template <class Row>
  Result<void> replace(const std::string& hand_id, std::span<const Row> rows) {
    if (!delete_) {
      auto stmt = conn_.cached(table_.delete_sql);
      if (!stmt) return fail(std::move(stmt.error()));
      delete_.emplace(std::move(*stmt));
    }
    if (auto bound = (*delete_)->bind(1, hand_id); !bound) return bound;
    if (auto done = (*delete_)->run(); !done) return fail(std::move(done.error()));

    while (!rows.empty()) {
      int log2 = kLargestChunkLog2;
      while ((std::size_t{1} << log2) > rows.size()) --log2;
      const std::size_t count = std::size_t{1} << log2;
      auto stmt = insert_statement(log2);
      if (!stmt) return fail(std::move(stmt.error()));
      Binder binder(**stmt, 1);
      for (const Row& row : rows.first(count)) bind_row(binder, hand_id, row);
      if (auto bound = std::move(binder).status(); !bound) return bound;
      if (auto done = (*stmt)->run(); !done) return fail(std::move(done.error()));
      rows = rows.subspan(count);
    }
    return {};
  }

 private:
  Result<Statement*> insert_statement(int log2) {
    auto& slot = inserts_[static_cast<std::size_t>(log2)];
    if (!slot) {
      std::string tuple = "(?";
      for (int c = 1; c < table_.columns; ++c) tuple += ", ?";
      tuple += ")";
      std::string sql(table_.insert_head);
      for (std::size_t i = 0; i < (std::size_t{1} << log2); ++i) {
        if (i > 0) sql += ", ";
        sql += tuple;
      }
      auto stmt = conn_.cached(sql);
      if (!stmt) return fail(std::move(stmt.error()));
      slot.emplace(std::move(*stmt));
    }
    return &slot->get();
  }

  Connection& conn_;
  const ChildTable& table_;
  std::optional<CachedStatement> delete_;
  std::array<std::optional<CachedStatement>, kLargestChunkLog2 + 1> inserts_;
};

class HandWriter {
 public:
  explicit HandWriter(Connection& conn)
      : conn_(conn),
        players_(conn, kPlayers),
        actions_(conn, kActions),
        results_(conn, kResults),
        bounty_awards_(conn, kBountyAwards) {}

  Result<void> prepare() {
    for (auto [slot, sql] : {std::pair{&select_hash_, kSelectHash}, std::pair{&upsert_placeholder_, kUpsertPlaceholder},
                             std::pair{&upsert_hand_, kUpsertHand}}) {
      auto stmt = conn_.cached(sql);
      if (!stmt) return fail(std::move(stmt.error()));
      slot->emplace(std::move(*stmt));
    }
    return {};
  }

  // True when the stored row of the hand carries the same source hash.
  Result<bool> is_unchanged(const StoredHand& hand) {
    Statement& stmt = select_hash_->get();
    if (auto bound = stmt.bind(1, hand.hand_id); !bound) return fail(std::move(bound.error()));
    auto row = stmt.step();
    if (!row) return fail(std::move(row.error()));
    bool same = false;
    if (*row && !stmt.column_is_null(0)) {
      auto stored = stmt.column<std::string>(0);
      same = stored && *stored == hand.source_hash;
    }
    stmt.reset();
    return same;
  }

  Result<void> write(const StoredHand& hand) {
    const std::string updated_at = now_rfc3339();
    {
      Statement& stmt = upsert_placeholder_->get();
      Binder b(stmt, 1);
      b << hand.tournament_id << hand.tournament_name << hand.game_type << hand.buyin_prizepool << hand.buyin_bounty
        << hand.buyin_fee << hand.buyin_total << hand.currency << hand.played_at << hand.source_path
        << updated_at;
      if (auto bound = std::move(b).status(); !bound) return bound;
      if (auto done = stmt.run(); !done) return fail(std::move(done.error()));
    }
    {
      const std::string imported_at = now_rfc3339();
      Statement& stmt = upsert_hand_->get();
      Binder b(stmt, 1);
      b << hand.hand_id << hand.tournament_id << hand.table_id << hand.played_at << hand.hero_name
        << hand.initial_stack << hand.ending_stack << hand.net_chips << hand.net_ev_chips << hand.big_blind
        << hand.net_bb << hand.net_ev_bb << hand.stack_bb << hand.bounty_won << hand.was_all_in << hand.winners
        << hand.source_path << hand.source_hash << imported_at;
      if (auto bound = std::move(b).status(); !bound) return bound;
      if (auto done = stmt.run(); !done) return fail(std::move(done.error()));
    }
    if (auto done = players_.replace(hand.hand_id, std::span(hand.players)); !done) return done;
    if (auto done = actions_.replace(hand.hand_id, std::span(hand.actions)); !done) return done;
    if (auto done = results_.replace(hand.hand_id, std::span(hand.results)); !done) return done;
    return bounty_awards_.replace(hand.hand_id, std::span(hand.bounty_awards));
  }

 private:
  Connection& conn_;
  std::optional<CachedStatement> select_hash_;
  std::optional<CachedStatement> upsert_placeholder_;
  std::optional<CachedStatement> upsert_hand_;
  ChildWriter players_;
  ChildWriter actions_;
  ChildWriter results_;
  ChildWriter bounty_awards_;
};

}  // namespace

Result<std::size_t> store_hands(const Database& db, const std::vector<StoredHand>& hands) {
  if (hands.empty()) return 0;
  auto guard = lock_connection(db);
  if (!guard) return fail(std::move(guard.error()));
  Connection& conn = guard->connection();

  auto tx = Transaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));

  std::size_t written = 0;
  std::unordered_set<std::string> touched;
  {
    // Borrowed statements go back to the cache before the refresh and commit.
    HandWriter writer(conn);
    if (auto ready = writer.prepare(); !ready) return fail(std::move(ready.error()));
    for (const StoredHand& hand : hands) {
      auto unchanged = writer.is_unchanged(hand);
      if (!unchanged) return fail(std::move(unchanged.error()));
      if (*unchanged) continue;
      if (auto done = writer.write(hand); !done) return fail(std::move(done.error()));
      touched.insert(hand.tournament_id);
      ++written;
    }
  }
  for (const std::string& tournament_id : touched) {
    if (auto done = refresh_tournament(conn, tournament_id); !done) return fail(std::move(done.error()));
  }
  if (auto done = tx->commit(); !done) return fail(std::move(done.error()));
  return written;
}

}  // namespace chiplore::db
