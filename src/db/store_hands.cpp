#include "db/store_hands.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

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

// Hands go in several to a statement; a stored row of the same id takes every
// new value.
constexpr std::string_view kInsertHands =
    "INSERT INTO hands (hand_id, tournament_id, table_id, played_at, hero_name, initial_stack, ending_stack, "
    "net_chips, net_ev_chips, big_blind, net_bb, net_ev_bb, stack_bb, bounty_won, was_all_in, winners, "
    "source_path, source_hash, imported_at) VALUES ";
constexpr std::string_view kUpsertHandTail =
    " ON CONFLICT (hand_id) DO UPDATE SET "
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

// Binds values to consecutive parameters, keeping the first failure. It
// calls SQLite directly, as a hand binds some ninety values. Texts are bound
// without a copy: every bound string outlives the statement's run (the
// caller's hands, or members of the writer).
class Binder {
 public:
  Binder(Statement& stmt, int first) : stmt_(stmt.handle()), index_(first) {}

  Binder& operator<<(const std::string& value) {
    return check(sqlite3_bind_text64(stmt_, index_, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8));
  }
  Binder& operator<<(double value) { return check(sqlite3_bind_double(stmt_, index_, value)); }
  Binder& operator<<(std::int64_t value) { return check(sqlite3_bind_int64(stmt_, index_, value)); }
  Binder& operator<<(bool value) { return check(sqlite3_bind_int64(stmt_, index_, value ? 1 : 0)); }
  Binder& operator<<(std::nullopt_t) { return check(sqlite3_bind_null(stmt_, index_)); }
  template <class T>
  Binder& operator<<(const std::optional<T>& value) {
    if (!value) return *this << std::nullopt;
    return *this << *value;
  }

  Result<void> status() && {
    if (rc_ == SQLITE_OK) return {};
    sqlite3* db = sqlite3_db_handle(stmt_);
    if (sqlite3_errcode(db) == rc_) return fail("{}", sqlite3_errmsg(db));
    return fail("{}", sqlite3_errstr(rc_));
  }

 private:
  Binder& check(int rc) {
    if (rc_ == SQLITE_OK) rc_ = rc;
    ++index_;
    return *this;
  }

  sqlite3_stmt* stmt_;
  int index_;
  int rc_ = SQLITE_OK;
};

void bind_row(Binder& b, const StoredSeat& s) {
  b << s.seat_number << s.screen_name << s.initial_stack << s.initial_bounty << s.is_hero;
}
void bind_row(Binder& b, const StoredAction& a) {
  b << a.sequence << a.street << a.player << a.action_type << a.amount;
}
void bind_row(Binder& b, const StoredResult& r) {
  b << r.screen_name << r.ending_stack << r.net_result_chips << r.ending_bounty << r.net_result_bounty
    << r.bounties_won_count;
}
void bind_row(Binder& b, const StoredBountyAward& a) {
  b << a.winner << a.eliminated << a.amount;
}

// A multi-row INSERT of up to 2^k rows per statement (largest first, list
// order kept): one statement per row would cost several times more than the
// row itself, and sharing statements across the hands of a file spares the
// per-statement work (a statement journal among it) for all but a few.
// Each size is prepared once and borrowed from the connection's cache.
class BatchInsert {
 public:
  static constexpr int kLargestChunkLog2 = 8;  // 256 rows per statement at most

  BatchInsert(Connection& conn, std::string_view head, int columns, std::string_view tail = {})
      : conn_(conn), head_(head), tail_(tail), columns_(columns) {}

  // bind(binder, i) binds the columns of row i.
  template <class BindRow>
  Result<void> insert(std::size_t rows, BindRow&& bind) {
    std::size_t next = 0;
    while (next < rows) {
      int log2 = kLargestChunkLog2;
      while ((std::size_t{1} << log2) > rows - next) --log2;
      const std::size_t count = std::size_t{1} << log2;
      auto stmt = statement(log2);
      if (!stmt) return fail(std::move(stmt.error()));
      Binder binder(**stmt, 1);
      for (std::size_t i = next; i < next + count; ++i) bind(binder, i);
      if (auto bound = std::move(binder).status(); !bound) return bound;
      if (auto done = (*stmt)->run(); !done) return fail(std::move(done.error()));
      next += count;
    }
    return {};
  }

 private:
  Result<Statement*> statement(int log2) {
    auto& slot = statements_[static_cast<std::size_t>(log2)];
    if (!slot) {
      std::string tuple = "(?";
      for (int c = 1; c < columns_; ++c) tuple += ", ?";
      tuple += ")";
      std::string sql(head_);
      for (std::size_t i = 0; i < (std::size_t{1} << log2); ++i) {
        if (i > 0) sql += ", ";
        sql += tuple;
      }
      sql += tail_;
      auto stmt = conn_.cached(sql);
      if (!stmt) return fail(std::move(stmt.error()));
      slot.emplace(std::move(*stmt));
    }
    return &slot->get();
  }

  Connection& conn_;
  std::string_view head_;
  std::string_view tail_;
  int columns_;
  std::array<std::optional<CachedStatement>, kLargestChunkLog2 + 1> statements_;
};

// The rows of one detail table for the pending hands, in list order.
template <class Row>
struct PendingRows {
  std::vector<std::pair<const std::string*, const Row*>> rows;

  void add(const std::string& hand_id, const std::vector<Row>& list) {
    for (const Row& row : list) rows.emplace_back(&hand_id, &row);
  }
  Result<void> flush(BatchInsert& insert) {
    auto done = insert.insert(rows.size(), [this](Binder& b, std::size_t i) {
      b << *rows[i].first;
      bind_row(b, *rows[i].second);
    });
    rows.clear();
    return done;
  }
};

// What the last placeholder write of this call gave a tournament's entry 1.
// Writing the same header values again changes nothing the refresh at the end
// does not rewrite anyway (updated_at), so such writes are left out.
struct PlaceholderValues {
  std::string name;
  std::optional<std::string> game_type;
  double buyin_prizepool = 0, buyin_bounty = 0, buyin_fee = 0, buyin_total = 0;
  std::string currency;
  bool start_known = false;  // a start time was written, so later ones are kept out

  bool covers(const StoredHand& hand) const {
    return name == hand.tournament_name && game_type == hand.game_type && same(buyin_prizepool, hand.buyin_prizepool) &&
           same(buyin_bounty, hand.buyin_bounty) && same(buyin_fee, hand.buyin_fee) &&
           same(buyin_total, hand.buyin_total) && currency == hand.currency && (start_known || !hand.played_at);
  }

 private:
  // Bit for bit, so that -0.0 and NaN values are written as they come.
  static bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }
};

// Writes hands as they come; their rows are held back and written together,
// parents before children, before any hand of the same id is looked at again
// and at the end of the list.
class HandWriter {
 public:
  explicit HandWriter(Connection& conn)
      : conn_(conn),
        hands_(conn, kInsertHands, 19, kUpsertHandTail),
        players_(conn, kPlayers.insert_head, kPlayers.columns),
        actions_(conn, kActions.insert_head, kActions.columns),
        results_(conn, kResults.insert_head, kResults.columns),
        bounty_awards_(conn, kBountyAwards.insert_head, kBountyAwards.columns) {}

  Result<void> prepare() {
    for (auto [slot, sql] : {std::pair{&select_hash_, kSelectHash}, std::pair{&upsert_placeholder_, kUpsertPlaceholder},
                             std::pair{&delete_players_, kPlayers.delete_sql},
                             std::pair{&delete_actions_, kActions.delete_sql},
                             std::pair{&delete_results_, kResults.delete_sql},
                             std::pair{&delete_bounty_awards_, kBountyAwards.delete_sql}}) {
      auto stmt = conn_.cached(sql);
      if (!stmt) return fail(std::move(stmt.error()));
      slot->emplace(std::move(*stmt));
    }
    return {};
  }

  enum class Stored { None, Same, Other };

  // What the hands table holds under the hand's id, as far as its hash goes.
  Result<Stored> lookup(const StoredHand& hand) {
    if (pending_ids_.contains(hand.hand_id)) {
      if (auto done = flush(); !done) return fail(std::move(done.error()));
    }
    Statement& stmt = select_hash_->get();
    if (auto bound = stmt.bind_unowned(1, hand.hand_id); !bound) return fail(std::move(bound.error()));
    auto row = stmt.step();
    if (!row) return fail(std::move(row.error()));
    Stored stored = Stored::None;
    if (*row) {
      stored = Stored::Other;
      if (!stmt.column_is_null(0)) {
        auto hash = stmt.column<std::string>(0);
        if (hash && *hash == hand.source_hash) stored = Stored::Same;
      }
    }
    stmt.reset();
    return stored;
  }

  Result<void> write(const StoredHand& hand, bool replaces_stored) {
    if (auto done = write_placeholder(hand); !done) return done;
    if (replaces_stored) {
      // A new hand has no detail rows: the foreign keys keep children from
      // outliving their hand.
      for (auto* stmt : {&delete_players_, &delete_actions_, &delete_results_, &delete_bounty_awards_}) {
        Statement& del = (*stmt)->get();
        if (auto bound = del.bind_unowned(1, hand.hand_id); !bound) return bound;
        if (auto done = del.run(); !done) return fail(std::move(done.error()));
      }
    }
    pending_.push_back(&hand);
    imported_at_.push_back(now_rfc3339());
    pending_ids_.insert(hand.hand_id);
    players_rows_.add(hand.hand_id, hand.players);
    actions_rows_.add(hand.hand_id, hand.actions);
    results_rows_.add(hand.hand_id, hand.results);
    bounty_rows_.add(hand.hand_id, hand.bounty_awards);
    return {};
  }

  Result<void> flush() {
    auto done = hands_.insert(pending_.size(), [this](Binder& b, std::size_t i) {
      const StoredHand& hand = *pending_[i];
      b << hand.hand_id << hand.tournament_id << hand.table_id << hand.played_at << hand.hero_name
        << hand.initial_stack << hand.ending_stack << hand.net_chips << hand.net_ev_chips << hand.big_blind
        << hand.net_bb << hand.net_ev_bb << hand.stack_bb << hand.bounty_won << hand.was_all_in << hand.winners
        << hand.source_path << hand.source_hash << imported_at_[i];
    });
    if (done) done = players_rows_.flush(players_);
    if (done) done = actions_rows_.flush(actions_);
    if (done) done = results_rows_.flush(results_);
    if (done) done = bounty_rows_.flush(bounty_awards_);
    pending_.clear();
    imported_at_.clear();
    pending_ids_.clear();
    return done;
  }

 private:
  Result<void> write_placeholder(const StoredHand& hand) {
    auto known = placeholders_.find(hand.tournament_id);
    if (known != placeholders_.end() && known->second.covers(hand)) return {};

    const std::string updated_at = now_rfc3339();
    Statement& stmt = upsert_placeholder_->get();
    Binder b(stmt, 1);
    b << hand.tournament_id << hand.tournament_name << hand.game_type << hand.buyin_prizepool << hand.buyin_bounty
      << hand.buyin_fee << hand.buyin_total << hand.currency << hand.played_at << hand.source_path << updated_at;
    if (auto bound = std::move(b).status(); !bound) return bound;
    if (auto done = stmt.run(); !done) return fail(std::move(done.error()));

    const bool start_known = hand.played_at.has_value() || (known != placeholders_.end() && known->second.start_known);
    placeholders_.insert_or_assign(hand.tournament_id,
                                   PlaceholderValues{hand.tournament_name, hand.game_type, hand.buyin_prizepool,
                                                     hand.buyin_bounty, hand.buyin_fee, hand.buyin_total,
                                                     hand.currency, start_known});
    return {};
  }

  Connection& conn_;
  std::optional<CachedStatement> select_hash_;
  std::optional<CachedStatement> upsert_placeholder_;
  std::optional<CachedStatement> delete_players_;
  std::optional<CachedStatement> delete_actions_;
  std::optional<CachedStatement> delete_results_;
  std::optional<CachedStatement> delete_bounty_awards_;
  BatchInsert hands_;
  BatchInsert players_;
  BatchInsert actions_;
  BatchInsert results_;
  BatchInsert bounty_awards_;

  std::vector<const StoredHand*> pending_;
  std::vector<std::string> imported_at_;
  std::unordered_set<std::string_view> pending_ids_;
  PendingRows<StoredSeat> players_rows_;
  PendingRows<StoredAction> actions_rows_;
  PendingRows<StoredResult> results_rows_;
  PendingRows<StoredBountyAward> bounty_rows_;
  std::unordered_map<std::string, PlaceholderValues> placeholders_;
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
      auto stored = writer.lookup(hand);
      if (!stored) return fail(std::move(stored.error()));
      if (*stored == HandWriter::Stored::Same) continue;
      if (auto done = writer.write(hand, *stored == HandWriter::Stored::Other); !done) {
        return fail(std::move(done.error()));
      }
      touched.insert(hand.tournament_id);
      ++written;
    }
    if (auto done = writer.flush(); !done) return fail(std::move(done.error()));
  }
  for (const std::string& tournament_id : touched) {
    if (auto done = refresh_tournament(conn, tournament_id); !done) return fail(std::move(done.error()));
  }
  if (auto done = tx->commit(); !done) return fail(std::move(done.error()));
  return written;
}

}  // namespace chiplore::db
