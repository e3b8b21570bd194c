#include "models/tournament_row.hpp"

#include <charconv>

namespace chiplore::models {
namespace {

// Appends the fields of one object straight to its text. The dashboard
// writes ten thousand rows of 31 fields after every change, so the keys, all
// plain ASCII, go out as they are instead of through the writer's escaping.
class ObjectText {
 public:
  explicit ObjectText(std::string& out) : out_(out) {}
  ~ObjectText() { out_ += first_ ? "{}" : "}"; }

  ObjectText& field(std::string_view key, std::string_view value) {
    name(key);
    json::append_string(out_, value);
    return *this;
  }
  ObjectText& field(std::string_view key, const std::string& value) { return field(key, std::string_view(value)); }
  ObjectText& field(std::string_view key, double value) {
    name(key);
    json::append_number(out_, value);
    return *this;
  }
  ObjectText& field(std::string_view key, std::int64_t value) {
    name(key);
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
    return *this;
  }
  ObjectText& field(std::string_view key, bool value) {
    name(key);
    out_ += value ? "true" : "false";
    return *this;
  }
  template <class T>
  ObjectText& field(std::string_view key, const std::optional<T>& value) {
    if (value) return field(key, *value);
    name(key);
    out_ += "null";
    return *this;
  }
  ObjectText& field(std::string_view key, const std::vector<ChipPoint>& points) {
    name(key);
    out_ += json::to_text(points);
    return *this;
  }

 private:
  void name(std::string_view key) {
    out_ += first_ ? "{\"" : ",\"";
    first_ = false;
    out_ += key;
    out_ += "\":";
  }

  std::string& out_;
  bool first_ = true;
};

}  // namespace

void write_tournament_row(json::Writer& w, const TournamentRow& row) {
  std::string text;
  text.reserve(1024);
  {
    ObjectText o(text);
    o.field("tournamentId", row.tournament_id)
        .field("entryNumber", row.entry_number)
        .field("name", row.name)
        .field("gameType", row.game_type)
        .field("tournamentType", row.tournament_type)
        .field("status", row.status)
        .field("buyIn", row.buy_in)
        .field("fee", row.fee)
        .field("bountyBuyIn", row.bounty_buy_in)
        .field("currency", row.currency)
        .field("totalPlayers", row.total_players)
        .field("finishPosition", row.finish_position)
        .field("prizeAmount", row.prize_amount)
        .field("bountiesWon", row.bounties_won)
        .field("bountyCount", row.bounty_count)
        .field("reEntries", row.re_entries)
        .field("profit", row.profit)
        .field("startTime", row.start_time)
        .field("endTime", row.end_time)
        .field("lastPlayedAt", row.last_played_at)
        .field("stackChips", row.stack_chips)
        .field("stackBb", row.stack_bb)
        .field("handsCount", row.hands_count)
        .field("sourcePath", row.source_path)
        .field("accountingDate", row.accounting_date)
        .field("adjusted", row.adjusted)
        .field("baseBuyIn", row.base_buy_in)
        .field("basePrizeAmount", row.base_prize_amount)
        .field("baseBountiesWon", row.base_bounties_won)
        .field("baseProfit", row.base_profit)
        .field("chipHistory", row.chip_history);
  }
  w.raw(text);
}

}  // namespace chiplore::models
