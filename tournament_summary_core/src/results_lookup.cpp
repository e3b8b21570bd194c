#include "tournament_summary_core/results_lookup.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "chiplore/ascii.hpp"
#include "chiplore/utf8.hpp"
#include "chiplore/white_space.hpp"
#include "matching.hpp"
#include "patterns.hpp"
#include "text.hpp"

namespace chiplore::tsum {
namespace {

// The part after the first occurrence of `mark`, trimmed; empty without one.
std::string_view after_trimmed(std::string_view s, std::string_view mark) {
  const auto at = s.find(mark);
  if (at == std::string_view::npos) return {};
  return unicode::trim(s.substr(at + mark.size()));
}

void apply_reading(TournamentSummary& s, const PrizeReading& reading) {
  s.still_playing = reading.still_playing;
  s.prize_text = reading.prize_text;
  s.prize_amount = reading.qualified ? s.target_tournament_buyin : reading.prize_amount;
}

EntryResult entry_result(std::uint32_t entry, std::uint32_t place, const PrizeReading& reading) {
  return EntryResult{entry, place, reading.qualified ? std::nullopt : reading.prize_amount, reading.still_playing};
}

bool holds(const std::vector<EntryResult>& list, std::uint32_t entry, std::uint32_t place) {
  return std::any_of(list.begin(), list.end(), [&](const EntryResult& e) {
    return e.entry_number == entry && e.finish_position == place;
  });
}

void sort_by_entry(std::vector<EntryResult>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const EntryResult& a, const EntryResult& b) { return a.entry_number < b.entry_number; });
}

// Only texts that are valid UTF-8 switch the line on, the empty one included.
void diagnose(const std::string& line) {
  const char* flag = std::getenv("TSUM_DIAG");
  if (flag == nullptr || !utf8::is_valid(flag)) return;
  const std::string out = line + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
}

// The white space after the prize's comma stays on the line: a line that
// ends in "," (no prize) must not take the next line as its prize, nor hide
// that line, which may be another entry of the same player. The country's
// parentheses close on their own line too: an unclosed "(" must not make
// every later line of the text part of each attempt, which takes quadratic
// time on a long text.
std::string pattern_tail(bool capture_entry) {
  return capture_entry ? R"(\s*(?:\[([0-9]+)\])?\s*\([^)\n]+\)\s*(?:,[^\S\n]*([^\r\n]*))?$)"
                       : R"(\s*(?:\[[0-9]+\])?\s*\([^)\n]+\)\s*(?:,[^\S\n]*([^\r\n]*))?$)";
}

// Whether the results line names exactly this player (ignoring case): the
// name must fill the place after the line's first ":" up to an entry marker,
// the country or the prize, so "Hero" does not find "SuperHero".
// A pattern around outside text. Escaped text always compiles, but a name
// too long for the engine must not end the import: it finds no line.
std::optional<Regex> build(const std::string& pattern_text) {
  try {
    return std::optional<Regex>(std::in_place, pattern_text);
  } catch (const std::logic_error&) {
    return std::nullopt;
  }
}

bool names_player(std::string_view line, std::string_view lowered_name) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string rest = text::lower(unicode::trim_start(line.substr(colon + 1)));
  if (!rest.starts_with(lowered_name)) return false;
  const std::string_view after = unicode::trim_start(std::string_view(rest).substr(lowered_name.size()));
  return after.empty() || after.front() == '[' || after.front() == '(' || after.front() == ',';
}

bool by_pos(std::string_view text, TournamentSummary& s, std::uint32_t place) {
  const Regex place_re("(?m)^\\s*" + std::to_string(place) + ":\\s*(.*)$");
  const auto found = first_match(place_re, text);
  if (!found) return false;
  const std::string_view line = found->group_or_empty(0);

  const std::string_view rest = line.substr(line.find(':') + 1);
  const std::string_view r = unicode::trim_start(rest);
  const std::string_view name_on_line = unicode::trim(r.substr(0, r.find('(')));
  const std::uint32_t entry = parse_entry_number(line);
  const PrizeReading reading = parse_prize_text(after_trimmed(r, "),"));

  s.target_player = std::string(name_on_line);
  s.entry_number = entry;
  s.finish_position = place;
  apply_reading(s, reading);

  const std::string_view base_name = unicode::trim(name_on_line.substr(0, name_on_line.find('[')));
  const auto entry_re = build("(?mi)^\\s*(\\d+):\\s*" + escape_pattern(base_name) + pattern_tail(true));
  std::vector<EntryResult> entries;
  if (entry_re) for_each_match(*entry_re, text, [&](const Match& m) {
    const std::uint32_t at = text::whole_number(m.group_or_empty(1)).value_or(0);
    const std::uint32_t number = m.group(2) ? text::whole_number(*m.group(2)).value_or(1) : 1;
    const PrizeReading line_reading = parse_prize_text(unicode::trim(m.group_or_empty(3)));
    if (holds(entries, number, at)) return;
    entries.push_back(entry_result(number, at, line_reading));
  });
  sort_by_entry(entries);
  if (entries.empty()) {
    entries.push_back(EntryResult{entry, place, s.prize_amount, reading.still_playing});
  }
  s.entries = std::move(entries);
  s.target_player_entry_finish_positions.clear();
  for (const EntryResult& e : s.entries) s.target_player_entry_finish_positions.emplace_back(e.entry_number, e.finish_position);

  diagnose(fmt::format("[tsum] path=by_pos name={} entry={} pos={}", name_on_line, entry, place));
  return true;
}

void by_name(std::string_view text, TournamentSummary& s, std::string_view player_name) {
  s.target_player_entry_finish_positions.clear();

  std::vector<ResultHit> hits;
  const auto name_re = build("(?mi)^\\s*(\\d+):\\s*" + escape_pattern(player_name) + pattern_tail(false));
  if (name_re) for_each_match(*name_re, text, [&](const Match& m) {
    hits.push_back(ResultHit{text::whole_number(m.group_or_empty(1)).value_or(0), parse_entry_number(m.group_or_empty(0)),
                             std::string(unicode::trim(m.group_or_empty(2)))});
  });

  // Lines the pattern misses (no country, text after it) are still the
  // player's when they carry the player's whole name.
  if (hits.size() < 2) {
    const std::string lowered_name = text::lower(player_name);
    for (std::string_view raw : text::lines(text)) {
      const std::string_view t = unicode::trim_end(raw);
      if (!names_player(t, lowered_name)) continue;
      const auto colon = t.find(':');
      const auto at = text::whole_number(unicode::trim(t.substr(0, colon)));
      if (!at) continue;
      const std::uint32_t entry = parse_entry_number(t);
      const bool known = std::any_of(hits.begin(), hits.end(), [&](const ResultHit& h) {
        return h.position == *at && h.entry_number == entry;
      });
      if (known) continue;
      hits.push_back(ResultHit{*at, entry, std::string(after_trimmed(t, "),"))});
    }
  }

  for (const ResultHit& h : hits) {
    const EntryFinish pair{h.entry_number, h.position};
    auto& pairs = s.target_player_entry_finish_positions;
    if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) pairs.push_back(pair);
  }

  std::vector<EntryResult> entries;
  for (const ResultHit& h : hits) {
    if (holds(entries, h.entry_number, h.position)) continue;
    entries.push_back(entry_result(h.entry_number, h.position, parse_prize_text(h.prize_text)));
  }
  sort_by_entry(entries);
  s.entries = std::move(entries);

  const ResultHit* chosen = nullptr;
  if (s.finish_position) {
    for (const ResultHit& h : hits) {
      if (h.position == *s.finish_position) {
        chosen = &h;
        break;
      }
    }
  } else {
    for (const ResultHit& h : hits) {
      if (chosen == nullptr || h.entry_number >= chosen->entry_number) chosen = &h;
    }
  }
  if (chosen != nullptr) {
    s.finish_position = chosen->position;
    s.entry_number = chosen->entry_number;
    apply_reading(s, parse_prize_text(chosen->prize_text));
  }

  std::string list = "[";
  for (std::size_t i = 0; i < s.target_player_entry_finish_positions.size(); ++i) {
    const auto& [entry, place] = s.target_player_entry_finish_positions[i];
    if (i > 0) list += ", ";
    list += fmt::format("({}, {})", entry, place);
  }
  list += "]";
  diagnose(fmt::format("[tsum] path=by_name hits={}", list));
}

}  // namespace

std::uint32_t parse_entry_number(std::string_view text) {
  const auto m = first_match(pattern(Pattern::entry_marker), text);
  if (!m) return 1;
  return text::whole_number(m->group_or_empty(1)).value_or(1);
}

PrizeReading parse_prize_text(std::string_view raw) {
  const std::string_view t = unicode::trim(raw);
  if (t.size() == 13 && ascii::iequals(t, "still playing")) {
    return PrizeReading{std::nullopt, true, false, std::nullopt};
  }
  if (t.empty()) return PrizeReading{std::nullopt, false, false, 0.0};
  if (text::lower(t).find("qualified for") != std::string::npos) {
    return PrizeReading{std::string("Qualified"), false, true, std::nullopt};
  }
  double value = 0;
  if (const auto m = first_match(pattern(Pattern::money), t)) {
    value = text::amount(text::without(m->group_or_empty(2), ',')).value_or(0.0);
  }
  return PrizeReading{std::string(t), false, false, value};
}

void parse_player_results(std::string_view summary_text, TournamentSummary& summary, std::string_view player_name) {
  if (summary.finish_position && by_pos(summary_text, summary, *summary.finish_position)) return;
  by_name(summary_text, summary, player_name);
}

}  // namespace chiplore::tsum
