/*
 * Turns one parsed tournament summary into rows of the tournaments table. store_summary first
 * works out everything that needs no database, the values shared by the tournament and one row per
 * entry, and only then locks the connection, opens a transaction and reads the stored entries.
 * Each row is then skipped, given new summary text only, rewritten or inserted, depending on what
 * was stored under its entry number. Insert and rewrite share one numbering of placeholders
 * through run_entry_statement, so a new column has to be added to both SQL texts and to the bind
 * list together. An error returns before the commit.
 */
#include "db/store_summary.hpp"

#include <unordered_map>

#include "chiplore/utf8.hpp"
#include "db/clock.hpp"
#include "db/refresh_tournament.hpp"
#include "db/row_reader.hpp"

namespace chiplore::db {
namespace {

// read_stored_entries reads these columns by index 0, 1 and 2, so their order here is part of its
// contract.
constexpr std::string_view kSelectEntries =
    "SELECT entry_number, adjusted, summary_json FROM tournaments WHERE tournament_id = ?1";

// ?1 to ?16 come from run_entry_statement and ?17 to ?19 are its tail: summary text, source path,
// time stamp. The adjusted column is not listed, so a new row gets the table's default for it.
constexpr std::string_view kInsertEntry =
    "INSERT INTO tournaments (tournament_id, entry_number, name, game_type, tournament_type, buyin_prizepool, "
    "buyin_bounty, buyin_fee, buyin_total, currency, total_players, start_time, end_time, finish_position, "
    "prize_amount, status, re_entries, re_entry_cost, summary_json, source_path, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, 0, NULL, ?17, ?18, ?19)";

// Numbered exactly like the insert, which is why ?1 and ?2 appear only in the WHERE clause: they
// are the key, not new values.
constexpr std::string_view kRewriteEntry =
    "UPDATE tournaments SET name = ?3, game_type = ?4, tournament_type = ?5, buyin_prizepool = ?6, "
    "buyin_bounty = ?7, buyin_fee = ?8, buyin_total = ?9, currency = ?10, total_players = ?11, "
    "start_time = ?12, end_time = ?13, finish_position = ?14, prize_amount = ?15, status = ?16, "
    "re_entries = 0, re_entry_cost = NULL, summary_json = ?17, source_path = ?18, updated_at = ?19, "
    "adjusted = 0 "
    "WHERE tournament_id = ?1 AND entry_number = ?2";

// A corrected entry only follows the summary's text, path and time stamp.
constexpr std::string_view kReplaceSummaryText =
    "UPDATE tournaments SET summary_json = ?3, source_path = ?4, updated_at = ?5 "
    "WHERE tournament_id = ?1 AND entry_number = ?2";

// Only 0 is changed: 0 gives 1, 3 gives 3. The widening to 64 bits cannot lose a value.
std::int64_t entry_number_or_first(std::uint32_t entry_number) {
  return entry_number == 0 ? 1 : static_cast<std::int64_t>(entry_number);
}

// What the choice between skipping, touching and rewriting depends on. summary_json is empty for a
// stored NULL, which does not count as equal to any new text, not even an empty one.
struct StoredEntry {
  bool adjusted = false;
  std::optional<std::string> summary_json;
};

// Loads all entries of the tournament into a map keyed by entry number, so the write loop can look
// them up without querying between its writes.
Result<std::unordered_map<std::int64_t, StoredEntry>> read_stored_entries(Connection& conn,
                                                                          std::string_view tournament_id) {
  std::unordered_map<std::int64_t, StoredEntry> entries;
  auto stmt = conn.query(kSelectEntries, tournament_id);
  if (!stmt) return fail(std::move(stmt.error()));
  for (;;) {
    auto row = (*stmt)->step();
    // A step has three outcomes: an error, a row, or the end of the rows. The error has to be
    // ruled out before the inner value is looked at.
    if (!row) return fail(std::move(row.error()));
    if (!*row) break;
    std::int64_t entry_number = 0;
    StoredEntry entry;
    RowReader read(**stmt);
    read(0, entry_number)(1, entry.adjusted)(2, entry.summary_json);
    // The three reads are chained without a check in between; one test after them covers all three
    // columns.
    if (!read.ok()) return fail(read.take_error());
    entries.insert_or_assign(entry_number, std::move(entry));
  }
  return entries;
}

// Binds the key, the shared values and the entry's own values to ?1..?16.
template <class... Tail>
Result<std::int64_t> run_entry_statement(Connection& conn, std::string_view sql, std::string_view tournament_id,
                                         const SummaryTournamentValues& v, const SummaryEntryRow& row,
                                         const Tail&... tail) {
  // The argument order is the numbering: tournament_id is ?1, the entry number ?2, row.status ?16,
  // and the first tail value ?17. Moving an argument silently moves every later value to another
  // column.
  return conn.execute(sql, tournament_id, row.entry_number, v.name, v.game_type, v.tournament_type,
                      v.buyin_prizepool, v.buyin_bounty, v.buyin_fee, v.buyin_total, v.currency, v.total_players,
                      v.start_time, v.end_time, row.finish_position, row.prize_amount, row.status, tail...);
}

}  // namespace

std::vector<SummaryEntryRow> summary_entry_rows(const tsum::TournamentSummary& summary) {
  std::vector<SummaryEntryRow> rows;
  // With a list present, the place, prize and status of the summary itself are ignored; each
  // element brings its own.
  if (!summary.entries.empty()) {
    rows.reserve(summary.entries.size());
    for (const tsum::EntryResult& entry : summary.entries) {
      rows.push_back(SummaryEntryRow{
          .finish_position = static_cast<std::int64_t>(entry.finish_position),
          .status = entry.still_playing ? "Live" : "Finished",
          .entry_number = entry_number_or_first(entry.entry_number),
          .prize_amount = entry.prize_amount.value_or(0.0),
      });
    }
    return rows;
  }
  // Without a place or an end time nothing says the entry has finished.
  const bool live = summary.still_playing || (!summary.finish_position && !summary.end_time_utc);
  // Stays empty when no place is known, so NULL is stored and not a place of 0. A summary with
  // place 3 but no end time still counts as finished unless it says the player is still playing.
  std::optional<std::int64_t> finish_position;
  if (summary.finish_position) finish_position = static_cast<std::int64_t>(*summary.finish_position);
  rows.push_back(SummaryEntryRow{
      .finish_position = finish_position,
      .status = live ? "Live" : "Finished",
      .entry_number = entry_number_or_first(summary.entry_number),
      .prize_amount = summary.prize_amount.value_or(0.0),
  });
  return rows;
}

SummaryTournamentValues summary_tournament_values(const tsum::TournamentSummary& summary,
                                                  std::string_view tournament_id) {
  SummaryTournamentValues v;
  if (summary.tournament_type) {
    v.name = *summary.tournament_type;
  } else if (summary.game_type) {
    v.name = *summary.game_type;
  } else {
    v.name = "Tournament #" + std::string(tournament_id);
  }
  v.game_type = summary.game_type;
  v.tournament_type = summary.tournament_type;
  // Missing amounts count as 0, and the bounty is not part of the total: a buy-in of 10 with a fee
  // of 1 gives 11, without a fee 10.
  v.buyin_prizepool = summary.buyin_amount.value_or(0.0);
  v.buyin_bounty = 0.0;
  v.buyin_fee = summary.fee_amount.value_or(0.0);
  v.buyin_total = v.buyin_prizepool + v.buyin_fee;
  v.currency = summary.currency.value_or("USD");
  // Unlike the amounts, an unknown player count stays empty instead of becoming 0.
  if (summary.total_players) v.total_players = static_cast<std::int64_t>(*summary.total_players);
  v.start_time = summary.start_time_utc;
  v.end_time = summary.end_time_utc;
  return v;
}

Result<std::int64_t> rewrite_summary_entry(Connection& conn, std::string_view tournament_id,
                                           const SummaryTournamentValues& values, const SummaryEntryRow& row,
                                           std::string_view summary_json, std::string_view source_path,
                                           std::string_view updated_at) {
  // This is an UPDATE only: for an entry number that is not stored it changes nothing and gives 0.
  return run_entry_statement(conn, kRewriteEntry, tournament_id, values, row, summary_json, source_path,
                             updated_at);
}

Result<std::size_t> store_summary(const Database& db, const tsum::TournamentSummary& summary,
                                  const std::filesystem::path& path, std::string_view json_text) {
  if (!summary.tournament_id) return fail("summary did not include a tournament id");
  const std::string& tournament_id = *summary.tournament_id;
  const SummaryTournamentValues values = summary_tournament_values(summary, tournament_id);
  const std::vector<SummaryEntryRow> rows = summary_entry_rows(summary);
  // File names on Linux are plain bytes and need not be UTF-8, so the path is converted before it
  // is stored as text.
  const std::string source_path = utf8::to_valid(path.string());
  const std::string updated_at = now_rfc3339();

  // Declared before the transaction and therefore destroyed after it: the lock is still held while
  // the transaction ends.
  auto guard = lock_connection(db);
  if (!guard) return fail(std::move(guard.error()));
  Connection& conn = guard->connection();
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(std::move(tx.error()));

  // Read once: rows written below do not change what later rows compare with.
  auto stored = read_stored_entries(conn, tournament_id);
  if (!stored) return fail(std::move(stored.error()));

  std::size_t written = 0;
  for (const SummaryEntryRow& row : rows) {
    const auto found = stored->find(row.entry_number);
    if (found != stored->end()) {
      const StoredEntry& entry = found->second;
      // Comes before the adjusted test, so importing the same text again leaves even a corrected
      // entry's time stamp as it was.
      if (entry.summary_json && *entry.summary_json == json_text) continue;
      if (entry.adjusted) {
        auto done = conn.execute(kReplaceSummaryText, tournament_id, row.entry_number, json_text, source_path,
                                 updated_at);
        if (!done) return fail(std::move(done.error()));
        // Skips the count below, so a summary that meets only corrected entries returns 0 and
        // triggers no refresh.
        continue;
      }
      auto done = rewrite_summary_entry(conn, tournament_id, values, row, json_text, source_path, updated_at);
      if (!done) return fail(std::move(done.error()));
    } else {
      auto done = run_entry_statement(conn, kInsertEntry, tournament_id, values, row, json_text, source_path,
                                      updated_at);
      if (!done) return fail(std::move(done.error()));
    }
    ++written;
  }

  if (written > 0) {
    // Runs before the commit, so the refreshed figures and the rows they come from are stored
    // together or not at all.
    if (auto done = refresh_tournament(conn, tournament_id); !done) return fail(std::move(done.error()));
  }
  // Needed even when written is 0, because corrected entries may have received new summary text.
  if (auto done = tx->commit(); !done) return fail(std::move(done.error()));
  return written;
}

}  // namespace chiplore::db
