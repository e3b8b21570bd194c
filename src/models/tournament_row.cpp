/*
 * Turns a TournamentRow into compact JSON by writing straight into memory without bounds checks.
 * Each put overload writes one value at `out` and returns the place after it, so the calls form a
 * chain. The room comes first: row_chars adds up the fixed text, the widest numbers and the text
 * lengths, and write_tournament_row_text relies on the caller having enough. A new field therefore
 * changes the frame, the counts or text lists, and the writing sequence together.
 * write_tournament_row does both steps for a single row.
 */
#include "models/tournament_row.hpp"

#include <algorithm>
#include <charconv>
#include <type_traits>

namespace chiplore::models {
namespace {

// The dashboard writes ten thousand rows of 31 fields after every change, so
// each row goes straight into a buffer with room for it: keys, all plain
// ASCII, are copied as they are, and nothing is allocated on the way.
template <std::size_t N>
char* put(char* out, const char (&text)[N]) noexcept {
  // N counts the terminating zero, which must not land in the output: "null" has N = 5 and copies
  // 4 characters.
  return std::copy_n(text, N - 1, out);
}

char* put(char* out, std::string_view value) { return json::write_string(out, value); }
char* put(char* out, double value) noexcept { return json::write_number(out, value); }
// The longest value, the lowest 64-bit integer, has 20 characters, so to_chars cannot run out of
// room and its error code needs no look.
char* put(char* out, std::int64_t value) noexcept { return std::to_chars(out, out + 20, value).ptr; }
// The literals match the array template exactly; without it they would decay to pointers, convert
// to bool and call this overload again.
char* put(char* out, bool value) noexcept { return value ? put(out, "true") : put(out, "false"); }

template <class T>
char* put(char* out, const std::optional<T>& value) {
  return value ? put(out, *value) : put(out, "null");
}

constexpr std::size_t kMaxIntegerChars = 20;  // "-9223372036854775808"

// The keys and punctuation of a row and of a chip point, whatever the values.
constexpr std::size_t kRowFrame =
    sizeof(R"({"tournamentId":,"entryNumber":,"name":,"gameType":,"tournamentType":,"status":,"buyIn":,"fee":,)"
           R"("bountyBuyIn":,"currency":,"totalPlayers":,"finishPosition":,"prizeAmount":,"bountiesWon":,)"
           R"("bountyCount":,"reEntries":,"profit":,"startTime":,"endTime":,"lastPlayedAt":,"stackChips":,)"
           R"("stackBb":,"handsCount":,"sourcePath":,"accountingDate":,"adjusted":,"baseBuyIn":,)"
           R"("basePrizeAmount":,"baseBountiesWon":,"baseProfit":,"chipHistory":[]})");
constexpr std::size_t kPointFrame = sizeof(R"(,{"t":,"chips":,"bb":,"handId":})");
// Five in the shared entry fields and seven in the row itself; the count must grow with each new
// floating-point field, or the computed room falls short.
constexpr std::size_t kRowNumbers = 12;   // floating point
constexpr std::size_t kRowIntegers = 7;  // integers, present or absent, and the boolean

// PerByte is the output allowed for one byte of text, with 2 more for the quotes: a 10-byte name
// gets 62 at PerByte 6 and 12 at PerByte 1.
template <std::size_t PerByte>
std::size_t row_chars(const TournamentRow& row) noexcept {
  auto room = [](const auto& text) -> std::size_t {
    if constexpr (std::is_same_v<std::decay_t<decltype(text)>, std::string>) {
      return PerByte * text.size() + 2;
    } else {
      return text ? PerByte * text->size() + 2 : 4;  // "null"
    }
  };
  std::size_t chars = kRowFrame + kRowNumbers * json::kMaxNumberChars + kRowIntegers * kMaxIntegerChars;
  for (const std::string* text : {&row.tournament_id, &row.name, &row.status, &row.currency}) chars += room(*text);
  for (const std::optional<std::string>* text : {&row.game_type, &row.tournament_type, &row.start_time, &row.end_time,
                                                 &row.last_played_at, &row.source_path, &row.accounting_date}) {
    chars += room(*text);
  }
  for (const ChipPoint& point : row.chip_history) {
    chars += kPointFrame + room(point.t) + room(point.hand_id) + 2 * json::kMaxNumberChars;
  }
  return chars;
}

}  // namespace

std::size_t max_tournament_row_chars(const TournamentRow& row) noexcept {
  // A control character can take a six-character escape, the worst case. This stops the build if
  // the JSON writer's own bound moves away from the 6 passed below.
  static_assert(json::max_string_chars(1) == 6 + 2);
  return row_chars<6>(row);
}

std::size_t tournament_row_chars_unescaped(const TournamentRow& row) noexcept { return row_chars<1>(row); }

char* write_tournament_row_text(char* out, const TournamentRow& row) {
  // Each key after the first brings its own comma, and absent values are written as null, so the
  // set of keys is the same for every row.
  out = put(out, R"({"tournamentId":)");
  out = put(out, row.tournament_id);
  out = put(out, R"(,"entryNumber":)");
  out = put(out, row.entry_number);
  out = put(out, R"(,"name":)");
  out = put(out, row.name);
  out = put(out, R"(,"gameType":)");
  out = put(out, row.game_type);
  out = put(out, R"(,"tournamentType":)");
  out = put(out, row.tournament_type);
  out = put(out, R"(,"status":)");
  out = put(out, row.status);
  out = put(out, R"(,"buyIn":)");
  out = put(out, row.buy_in);
  out = put(out, R"(,"fee":)");
  out = put(out, row.fee);
  out = put(out, R"(,"bountyBuyIn":)");
  out = put(out, row.bounty_buy_in);
  out = put(out, R"(,"currency":)");
  out = put(out, row.currency);
  out = put(out, R"(,"totalPlayers":)");
  out = put(out, row.total_players);
  out = put(out, R"(,"finishPosition":)");
  out = put(out, row.finish_position);
  out = put(out, R"(,"prizeAmount":)");
  out = put(out, row.prize_amount);
  out = put(out, R"(,"bountiesWon":)");
  out = put(out, row.bounties_won);
  out = put(out, R"(,"bountyCount":)");
  out = put(out, row.bounty_count);
  out = put(out, R"(,"reEntries":)");
  out = put(out, row.re_entries);
  out = put(out, R"(,"profit":)");
  out = put(out, row.profit);
  out = put(out, R"(,"startTime":)");
  out = put(out, row.start_time);
  out = put(out, R"(,"endTime":)");
  out = put(out, row.end_time);
  out = put(out, R"(,"lastPlayedAt":)");
  out = put(out, row.last_played_at);
  out = put(out, R"(,"stackChips":)");
  out = put(out, row.stack_chips);
  out = put(out, R"(,"stackBb":)");
  out = put(out, row.stack_bb);
  out = put(out, R"(,"handsCount":)");
  out = put(out, row.hands_count);
  out = put(out, R"(,"sourcePath":)");
  out = put(out, row.source_path);
  out = put(out, R"(,"accountingDate":)");
  out = put(out, row.accounting_date);
  out = put(out, R"(,"adjusted":)");
  out = put(out, row.adjusted);
  out = put(out, R"(,"baseBuyIn":)");
  out = put(out, row.base_buy_in);
  out = put(out, R"(,"basePrizeAmount":)");
  out = put(out, row.base_prize_amount);
  out = put(out, R"(,"baseBountiesWon":)");
  out = put(out, row.base_bounties_won);
  out = put(out, R"(,"baseProfit":)");
  out = put(out, row.base_profit);
  // Closed by the final "]}", so an empty history gives [].
  out = put(out, R"(,"chipHistory":[)");
  bool first = true;
  for (const ChipPoint& point : row.chip_history) {
    if (!first) *out++ = ',';
    first = false;
    out = put(out, R"({"t":)");
    out = put(out, point.t);
    out = put(out, R"(,"chips":)");
    out = put(out, point.chips);
    out = put(out, R"(,"bb":)");
    out = put(out, point.bb);
    out = put(out, R"(,"handId":)");
    out = put(out, point.hand_id);
    out = put(out, "}");
  }
  return put(out, "]}");
}

void prefetch_tournament_row_texts(const TournamentRow& row) noexcept {
  for (const std::string* text : {&row.tournament_id, &row.name, &row.status, &row.currency}) {
    // Only a hint, which cannot fault; for a short text kept inside the string object it just
    // names the row's own memory.
    __builtin_prefetch(text->data());
  }
  for (const std::optional<std::string>* text : {&row.game_type, &row.tournament_type, &row.start_time, &row.end_time,
                                                 &row.last_played_at, &row.source_path, &row.accounting_date}) {
    if (*text) __builtin_prefetch((*text)->data());
  }
}

void write_tournament_row(json::Writer& w, const TournamentRow& row) {
  std::string text;
  // The string is sized for the worst case without being filled first, and the returned length,
  // end minus start, then cuts it to what was written.
  text.resize_and_overwrite(max_tournament_row_chars(row), [&](char* buf, std::size_t) {
    return static_cast<std::size_t>(write_tournament_row_text(buf, row) - buf);
  });
  w.raw(text);
}

}  // namespace chiplore::models
