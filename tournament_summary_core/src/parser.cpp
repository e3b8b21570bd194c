/*
 * Builds a tournament record from a summary's text and writes it as JSON. The text is first
 * normalised; the header and the tournament type are then taken from the first two lines by
 * position, and further fields from pattern searches over the whole text, where a search without a
 * match leaves its field as it was. Order matters near the end: the finish line is read before the
 * player's result lines, and the re-entry count comes last because it can correct the entry number
 * those lines gave.
 */
#include "tournament_summary_core/parser.hpp"

#include <vector>

#include "chiplore/json.hpp"
#include "chiplore/time_text.hpp"
#include "chiplore/white_space.hpp"
#include "matching.hpp"
#include "patterns.hpp"
#include "text.hpp"
#include "tournament_summary_core/results_lookup.hpp"

namespace chiplore::tsum {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The text as the reader works on it: without leading byte-order marks and
// with CRLF line ends as LF, so a file saved with Windows line ends loses no
// result line to a trailing carriage return. `storage` holds a changed copy.
std::string_view prepare(std::string_view raw, std::string& storage) {
  while (raw.starts_with(kBom)) raw.remove_prefix(kBom.size());
  // The result views either the caller's text or `storage`, so both must outlive it. A lone
  // carriage return stays: "a\r\nb\rc" becomes "a\nb\rc".
  if (raw.find("\r\n") == std::string_view::npos) return raw;
  storage.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    storage += raw[i];
  }
  return storage;
}

std::optional<double> amount_of(const Match& m, int group) {
  return text::amount(m.group_or_empty(group));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void read_buy_in(std::string_view text, TournamentSummary& s) {
  const auto line = first_match(pattern(Pattern::buy_in_line), text);
  if (!line) return;
  const std::string_view t = unicode::trim(line->group_or_empty(1));

  // A thousands separator is part of its number: "$1,000.00" is one amount.
  std::string plain;
  plain.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    const bool separator = t[i] == ',' && i > 0 && i + 1 < t.size() &&
                           is_digit(t[i - 1]) && is_digit(t[i + 1]);
    if (!separator) plain += t[i];
  }
  std::vector<double> numbers;
  for_each_match(pattern(Pattern::number), plain, [&](const Match& m) {
    // Amounts that cannot be read are skipped, so the ones after them move up a place.
    if (auto n = text::amount(m.group_or_empty(0))) numbers.push_back(*n);
  });
  // Amounts without a currency sign or point are in cents ("1000/100").
  double divisor = 1;
  const bool sign = t.find('$') != std::string_view::npos || t.find("£") != std::string_view::npos ||
                    t.find("¥") != std::string_view::npos || t.find("€") != std::string_view::npos;
  // So "1000/100" gives a buy-in of 10 and a fee of 1, while "$10+$1" is taken as it stands.
  if (!sign && t.find('.') == std::string_view::npos && !numbers.empty()) divisor = 100;
  if (numbers.size() >= 3) {
    // Knockout buy-ins read prize-pool part / bounty part / fee: the entry
    // costs the first two, and the fee is the last.
    s.buyin_amount = (numbers[0] + numbers[1]) / divisor;
    // "$5/$5/$1" gives a buy-in of 10 and a fee of 1.
    s.fee_amount = numbers[2] / divisor;
  } else if (!numbers.empty()) {
    s.buyin_amount = numbers[0] / divisor;
    // A single amount means a fee of 0, not an absent one; without amounts both fields stay
    // absent.
    s.fee_amount = numbers.size() > 1 ? numbers[1] / divisor : 0.0;
  }
  if (const auto code = first_match(pattern(Pattern::currency_code), t)) {
    s.currency = std::string(code->group_or_empty(1));
  }
}

}  // namespace

std::optional<std::string> parse_et_time(std::string_view summary_text, const Regex& re) {
  const auto m = first_match(re, summary_text);
  if (!m) return std::nullopt;
  return chiplore::eastern_to_utc(m->group_or_empty(1));
}

TournamentSummary read_tournament_summary(std::string_view summary_text, std::string_view player_name) {
  std::string storage;
  const std::string_view text = prepare(summary_text, storage);

  TournamentSummary s;
  s.target_player = std::string(player_name);
  const std::vector<std::string_view> lines = text::lines(text);

  if (!lines.empty()) {
    if (const auto m = first_match(pattern(Pattern::tournament_header), lines[0])) {
      s.tournament_id = std::string(m->group_or_empty(1));
      s.game_type = std::string(unicode::trim(m->group_or_empty(2)));
    }
  }
  // When the buy-in line comes second there is no type line, and the type stays absent.
  if (lines.size() >= 2 && !lines[1].starts_with("Buy-In:")) {
    s.tournament_type = std::string(unicode::trim(lines[1]));
  }
  read_buy_in(text, s);

  if (const auto m = first_match(pattern(Pattern::total_players), text)) {
    s.total_players = text::whole_number(m->group_or_empty(1));
  }
  if (const auto m = first_match(pattern(Pattern::prize_pool), text)) s.prize_pool = amount_of(*m, 1);
  if (text.find(kAddedMoneyTail) != std::string_view::npos) {
    if (const auto m = first_match(pattern(Pattern::added_money), text)) s.added_money = amount_of(*m, 1);
  }
  if (const auto m = first_match(pattern(Pattern::target_tournament), text)) {
    s.target_tournament_id = std::string(m->group_or_empty(1));
    s.target_tournament_buyin = amount_of(*m, 2);
  }
  s.start_time_utc = parse_et_time(text, pattern(Pattern::started_at));
  s.end_time_utc = parse_et_time(text, pattern(Pattern::finished_at));

  if (const auto m = first_match(pattern(Pattern::finish_place), text)) {
    // "1,234" reads as place 1234. A place that cannot be read leaves the field absent, yet the
    // hand is still taken.
    if (auto place = text::whole_number(text::without(m->group_or_empty(1), ','))) s.finish_position = place;
    if (const auto hand = m->group(2)) s.elimination_hand_id = std::string(*hand);
  }
  // The hand named with the finishing place wins; this pattern only fills the gap.
  if (!s.elimination_hand_id) {
    if (const auto m = first_match(pattern(Pattern::eliminated_at_hand), text)) {
      s.elimination_hand_id = std::string(m->group_or_empty(1));
    }
  }
  // Tested before the result lines are read, so only a place found above rules it out.
  if (!s.finish_position && text.find("You finished the tournament.") != std::string_view::npos) {
    s.still_playing = true;
  }

  parse_player_results(text, s, player_name);

  if (const auto m = first_match(pattern(Pattern::reentries), text)) {
    s.re_entries = text::whole_number(m->group_or_empty(1)).value_or(0);
    s.re_entry_cost = amount_of(*m, 2);
  }
  // 0 (not told) and 1 (the number a line without a marker gets) give way to the count: 2
  // re-entries make entry 3. An entry number of 2 or more stays.
  if (s.entry_number < 2 && s.re_entries != 0) s.entry_number = s.re_entries + 1;
  return s;
}

std::string parse_summary_json(std::string_view summary_text, std::string_view player_name) {
  return parse_tournament_summary(summary_text, player_name);
}

std::string parse_tournament_summary(std::string_view summary_text, std::string_view player_name) {
  auto written = summary_to_json(read_tournament_summary(summary_text, player_name));
  if (written) return std::move(*written);
  // The caller still gets JSON when the record cannot be written: an object whose only key is
  // "error", to be checked for before the text is read as a summary.
  json::Writer w;
  w.object([&] { w.field("error", "serialize: " + written.error().message()); });
  return std::move(w).take();
}

}  // namespace chiplore::tsum
