/*
 * Turns summary records into JSON text and back. Each record type has a write_json and a read_json
 * that list the same keys in the same order, and the two public functions at the end run a whole
 * TournamentSummary through them. The keys are plain string literals on both sides, so the
 * compiler does not notice when a pair drifts apart. A new field has to be added to the writer and
 * the reader together, or it is lost on the way back.
 */
#include "tournament_summary_core/summary.hpp"

namespace chiplore::tsum {

void write_json(json::Writer& w, const PlayerResult& r) {
  w.object([&] {
    w.field("position", r.position)
        .field("player_name", r.player_name)
        .field("country", r.country)
        .field("prize_text", r.prize_text)
        .field("prize_amount", r.prize_amount)
        .field("still_playing", r.still_playing)
        .field("qualified", r.qualified)
        .field("entry_number", r.entry_number);
  });
}

// Only the prize text and amount may be absent. The other six keys are required, so a key renamed
// in the writer alone turns up here as a missing one.
Result<void> read_json(const json::Value& v, PlayerResult& r) {
  return json::RecordReader("PlayerResult")
      .required("position", r.position)
      .required("player_name", r.player_name)
      .required("country", r.country)
      .optional("prize_text", r.prize_text)
      .optional("prize_amount", r.prize_amount)
      .required("still_playing", r.still_playing)
      .required("qualified", r.qualified)
      .required("entry_number", r.entry_number)
      .read(v);
}

// A line such as "14: Hero [3] (Germany), $30.00" ends up here as entry 3, place 14, amount 30 and
// not still playing.
void write_json(json::Writer& w, const EntryResult& r) {
  w.object([&] {
    w.field("entry_number", r.entry_number)
        .field("finish_position", r.finish_position)
        .field("prize_amount", r.prize_amount)
        .field("still_playing", r.still_playing);
  });
}

// The amount is optional because the results lookup leaves it empty for a player still in play and
// for a won seat. A line without a prize carries 0.0 instead, so an absent amount and a zero mean
// different things.
Result<void> read_json(const json::Value& v, EntryResult& r) {
  return json::RecordReader("EntryResult")
      .required("entry_number", r.entry_number)
      .required("finish_position", r.finish_position)
      .optional("prize_amount", r.prize_amount)
      .required("still_playing", r.still_playing)
      .read(v);
}

// The position pairs repeat the entry and place of the records in entries. When the lookup goes by
// name the pairs keep the order in which the lines were found, while entries are sorted by entry
// number, so the two lists must not be matched by index.
void write_json(json::Writer& w, const TournamentSummary& s) {
  w.object([&] {
    w.field("file_name", s.file_name)
        .field("tournament_id", s.tournament_id)
        .field("entry_number", s.entry_number)
        .field("game_type", s.game_type)
        .field("tournament_type", s.tournament_type)
        .field("buyin_amount", s.buyin_amount)
        .field("fee_amount", s.fee_amount)
        .field("currency", s.currency)
        .field("total_players", s.total_players)
        .field("prize_pool", s.prize_pool)
        .field("added_money", s.added_money)
        .field("start_time_utc", s.start_time_utc)
        .field("end_time_utc", s.end_time_utc)
        .field("target_tournament_id", s.target_tournament_id)
        .field("target_tournament_buyin", s.target_tournament_buyin)
        .field("target_player", s.target_player)
        .field("finish_position", s.finish_position)
        .field("still_playing", s.still_playing)
        .field("prize_text", s.prize_text)
        .field("prize_amount", s.prize_amount)
        .field("elimination_hand_id", s.elimination_hand_id)
        .field("re_entries", s.re_entries)
        .field("re_entry_cost", s.re_entry_cost)
        .field("player_results", s.player_results)
        .field("target_player_entry_finish_positions", s.target_player_entry_finish_positions)
        .field("entries", s.entries);
  });
}

// Required are the entry number, the still-playing flag, the re-entry count and the three lists;
// the rest may be missing, since a summary text often lacks those lines.
Result<void> read_json(const json::Value& v, TournamentSummary& s) {
  return json::RecordReader("TournamentSummary")
      .optional("file_name", s.file_name)
      .optional("tournament_id", s.tournament_id)
      .required("entry_number", s.entry_number)
      .optional("game_type", s.game_type)
      .optional("tournament_type", s.tournament_type)
      .optional("buyin_amount", s.buyin_amount)
      .optional("fee_amount", s.fee_amount)
      .optional("currency", s.currency)
      .optional("total_players", s.total_players)
      .optional("prize_pool", s.prize_pool)
      .optional("added_money", s.added_money)
      .optional("start_time_utc", s.start_time_utc)
      .optional("end_time_utc", s.end_time_utc)
      .optional("target_tournament_id", s.target_tournament_id)
      .optional("target_tournament_buyin", s.target_tournament_buyin)
      .optional("target_player", s.target_player)
      .optional("finish_position", s.finish_position)
      .required("still_playing", s.still_playing)
      .optional("prize_text", s.prize_text)
      .optional("prize_amount", s.prize_amount)
      .optional("elimination_hand_id", s.elimination_hand_id)
      .required("re_entries", s.re_entries)
      .optional("re_entry_cost", s.re_entry_cost)
      .required("player_results", s.player_results)
      .required("target_player_entry_finish_positions", s.target_player_entry_finish_positions)
      .required("entries", s.entries)
      .read(v);
}

Result<std::string> summary_to_json(const TournamentSummary& summary) {
  return json::to_text(summary);
}

// The record type is named explicitly because the text alone cannot tell which read_json applies.
Result<TournamentSummary> summary_from_json(std::string_view text) {
  return json::from_text<TournamentSummary>(text);
}

}  // namespace chiplore::tsum
