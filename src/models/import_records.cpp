/*
 * Turns the import, maintenance and correction records into JSON, reads back the two that the page
 * sends, and adds up import totals. The writers nest: the progress record passes its summary and
 * estimate to field, and they become inner objects. Each reader lists its keys in the same order
 * as the matching writer, which matters for arrays, where position alone tells the fields apart.
 */
#include "models/import_records.hpp"

#include <iterator>

namespace chiplore::models {

void write_json(json::Writer& w, const ImportOptions& o) {
  w.object([&] {
    w.field("range", o.range)
        .field("days", o.days)
        .field("startDate", o.start_date)
        .field("endDate", o.end_date);
  });
}

void write_json(json::Writer& w, const ImportEstimate& e) {
  w.object([&] {
    w.field("filesSeen", e.files_seen)
        .field("eligibleFiles", e.eligible_files)
        .field("handHistoryFiles", e.hand_history_files)
        .field("tournamentSummaryFiles", e.tournament_summary_files)
        .field("skippedByDate", e.skipped_by_date)
        .field("totalBytes", e.total_bytes)
        .field("estimatedSeconds", e.estimated_seconds)
        .field("warnings", e.warnings);
  });
}

void write_json(json::Writer& w, const ImportSummary& s) {
  w.object([&] {
    w.field("filesSeen", s.files_seen)
        .field("filesImported", s.files_imported)
        .field("handsImported", s.hands_imported)
        .field("summariesImported", s.summaries_imported)
        .field("errors", s.errors);
  });
}

// The summary is a plain member, so its object is written even while all its counters are zero;
// the optional estimate is null until there is one.
void write_json(json::Writer& w, const ImportProgress& p) {
  w.object([&] {
    w.field("running", p.running)
        .field("cancelled", p.cancelled)
        .field("startedAt", p.started_at)
        .field("finishedAt", p.finished_at)
        .field("filesTotal", p.files_total)
        .field("filesProcessed", p.files_processed)
        .field("currentPath", p.current_path)
        .field("summary", p.summary)
        .field("estimate", p.estimate);
  });
}

void write_json(json::Writer& w, const MaintenanceResult& m) {
  w.object([&] { w.field("message", m.message).field("path", m.path); });
}

void write_json(json::Writer& w, const TournamentAdjustment& a) {
  w.object([&] {
    w.field("tournamentId", a.tournament_id)
        .field("entryNumber", a.entry_number)
        .field("name", a.name)
        .field("gameType", a.game_type)
        .field("tournamentType", a.tournament_type)
        .field("status", a.status)
        .field("buyIn", a.buy_in)
        .field("fee", a.fee)
        .field("bountyBuyIn", a.bounty_buy_in)
        .field("currency", a.currency)
        .field("totalPlayers", a.total_players)
        .field("finishPosition", a.finish_position)
        .field("prizeAmount", a.prize_amount)
        .field("bountiesWon", a.bounties_won)
        .field("bountyCount", a.bounty_count)
        .field("startTime", a.start_time)
        .field("endTime", a.end_time);
  });
}

// Only range has to be present. The chain checks keys and types, not meaning: an unknown range
// word or a text that is no date passes here.
Result<void> read_json(const json::Value& v, ImportOptions& o) {
  return json::RecordReader("ImportOptions")
      .required("range", o.range)
      .optional("days", o.days)
      .optional("startDate", o.start_date)
      .optional("endDate", o.end_date)
      .longer_array_is_invalid_length()
      .read(v);
}

// The order of these lines is the order of the array elements. Swapping two fields of one type,
// such as startTime and endTime, would fill each with the other's value and report nothing.
Result<void> read_json(const json::Value& v, TournamentAdjustment& a) {
  return json::RecordReader("TournamentAdjustment")
      .required("tournamentId", a.tournament_id)
      .required("entryNumber", a.entry_number)
      .required("name", a.name)
      .optional("gameType", a.game_type)
      .optional("tournamentType", a.tournament_type)
      .required("status", a.status)
      .required("buyIn", a.buy_in)
      .required("fee", a.fee)
      .required("bountyBuyIn", a.bounty_buy_in)
      .required("currency", a.currency)
      .optional("totalPlayers", a.total_players)
      .optional("finishPosition", a.finish_position)
      .required("prizeAmount", a.prize_amount)
      .required("bountiesWon", a.bounties_won)
      .required("bountyCount", a.bounty_count)
      .optional("startTime", a.start_time)
      .optional("endTime", a.end_time)
      .longer_array_is_invalid_length()
      .read(v);
}

// part must not be total itself, since a vector cannot insert a range of its own elements. Its
// counters stay as they were, so merging the same part again counts its files twice but adds its
// errors only once.
void merge_import_summary(ImportSummary& total, ImportSummary&& part) {
  // Unsigned arithmetic wraps, which is the documented behaviour of the counters.
  total.files_seen += part.files_seen;
  // With files_imported at 4294967295, adding 2 gives 1.
  total.files_imported += part.files_imported;
  total.hands_imported += part.hands_imported;
  total.summaries_imported += part.summaries_imported;
  // The move iterators hand over each message's string instead of copying it.
  total.errors.insert(total.errors.end(), std::make_move_iterator(part.errors.begin()),
                      std::make_move_iterator(part.errors.end()));
  // Moved-from strings are valid but their text is unspecified, so the list is emptied rather than
  // left with such entries.
  part.errors.clear();
}

}  // namespace chiplore::models
