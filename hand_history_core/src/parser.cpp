#include "hand_history_core/parser.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chiplore/utf8.hpp"
#include "hand_history_core/line_parsers.hpp"
#include "hand_history_core/patterns.hpp"
#include "hand_history_core/text.hpp"

#if CHIPLORE_HH_HAS_ALLIN_EV
#include "hand_history_core/allin_ev.hpp"
#endif

namespace chiplore::hh {

double StreetCommitments::get(std::string_view player) const noexcept {
  for (const auto& [name, chips] : entries_) {
    if (name == player) return chips;
  }
  return 0;
}

bool StreetCommitments::contains(std::string_view player) const noexcept {
  for (const auto& entry : entries_) {
    if (entry.first == player) return true;
  }
  return false;
}

void StreetCommitments::set(std::string_view player, double chips) {
  for (auto& [name, value] : entries_) {
    if (name == player) {
      value = chips;
      return;
    }
  }
  entries_.emplace_back(std::string(player), chips);
}

void close_seats(HandParser& p) {
  if (p.seats_closed) return;
  p.seats_closed = true;
  if (p.hand.tournament.buy_in.bounty && !p.seat_bounty_seen) p.hand.tournament.tournament_type = 3;
}

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The word after "***" and white space, which names the marker. Every
// marker pattern needs it, so the patterns run only for their own word.
std::string_view marker_word(std::string_view line) noexcept {
  std::size_t k = 3;
  while (is_white_space_at(line, k)) {
    ++k;
    while (k < line.size() && (static_cast<unsigned char>(line[k]) & 0xC0) == 0x80) ++k;
  }
  if (k == 3) return {};
  return line.substr(k);
}

// Street markers work from any section. True when the line was one.
bool read_marker(HandParser& p, std::string_view line) {
  if (!line.starts_with("***")) return false;
  ParsedHand& h = p.hand;
  const std::string_view word = marker_word(line);
  if (word.starts_with("HOLE") && LineMatch(PatternId::HoleCards, line, p.line_is_ascii)) {
    if (p.section == Section::Seats) close_seats(p);
    p.street = Street::Preflop;
    p.section = Section::HoleCards;
    return true;
  }
  if (word.starts_with("FLOP")) {
    if (const LineMatch m(PatternId::Flop, line, p.line_is_ascii); m) {
      p.street = Street::Flop;
      p.section = Section::Flop;
      for (int g = 1; g <= 3; ++g) h.board.emplace_back(m->group_or_empty(g));
      p.street_commitments.clear();
      return true;
    }
  }
  if (word.starts_with("TURN")) {
    if (const LineMatch m(PatternId::Turn, line, p.line_is_ascii); m) {
      p.street = Street::Turn;
      p.section = Section::Turn;
      h.board.emplace_back(m->group_or_empty(1));
      p.street_commitments.clear();
      return true;
    }
  }
  if (word.starts_with("RIVER")) {
    if (const LineMatch m(PatternId::River, line, p.line_is_ascii); m) {
      p.street = Street::River;
      p.section = Section::River;
      h.board.emplace_back(m->group_or_empty(1));
      p.street_commitments.clear();
      return true;
    }
  }
  if (word.starts_with("SHOW") && LineMatch(PatternId::ShowDown, line, p.line_is_ascii)) {
    p.street = Street::Showdown;
    p.section = Section::Showdown;
    return true;
  }
  if (word.starts_with("SUMMARY") && LineMatch(PatternId::Summary, line, p.line_is_ascii)) {
    p.section = Section::Summary;
    return true;
  }
  if (line.size() >= 4 && line.starts_with("*** ") && line.ends_with(" ***")) {
    p.section = Section::Marker;
    return true;
  }
  return false;
}

// Chat lines carry " said,"; the comma is rare elsewhere, so look for it first.
bool is_chat(std::string_view raw) noexcept {
  for (std::size_t i = raw.find(','); i != std::string_view::npos; i = raw.find(',', i + 1)) {
    if (i >= 5 && raw.substr(i - 5, 5) == " said") return true;
  }
  return false;
}

StepResult run_section_step(HandParser& p, std::string_view line) {
  switch (p.section) {
    case Section::Header:
      return header_step(p, line);
    case Section::Table:
      return table_step(p, line);
    case Section::Seats:
      return seat_step(p, line);
    case Section::Antes:
      return ante_step(p, line);
    case Section::Showdown:
      return showdown_step(p, line);
    case Section::Summary:
      return summary_step(p, line);
    case Section::Blinds:
    case Section::HoleCards:
    case Section::Marker:
    case Section::Flop:
    case Section::Turn:
    case Section::River:
      break;
  }
  return action_step(p, line);
}

// Several patterns are a lazy name followed by white space and a word; on a
// run of k white-space characters they retry the run k times over. A run
// longer than kLongRun keeps its first and last kLongRun / 2 characters:
// every pattern treats all these characters alike and only asks for one or
// more of them, so the matches stay the same (only a name holding such a
// run would read shorter), and the parse stays linear in the line.
constexpr std::size_t kLongRun = 64;

std::size_t white_space_length(std::string_view s, std::size_t i) noexcept {
  if (!is_white_space_at(s, i)) return 0;
  std::size_t j = i + 1;
  while (j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) ++j;
  return j - i;
}

bool has_long_run(std::string_view line) noexcept {
  // Each character takes at least a byte: most lines are too short to hold one.
  if (line.size() <= kLongRun) return false;
  std::size_t run = 0;
  for (std::size_t i = 0; i < line.size();) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c > ' ' && c < 0x80) {  // printable ASCII, the usual case
      run = 0;
      ++i;
      continue;
    }
    const std::size_t n = white_space_length(line, i);
    if (n == 0) {
      run = 0;
      ++i;
      continue;
    }
    if (++run > kLongRun) return true;
    i += n;
  }
  return false;
}

std::string shorten_long_runs(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    if (white_space_length(line, i) == 0) {
      out.push_back(line[i++]);
      continue;
    }
    // Code points of the run, as byte offsets.
    std::vector<std::size_t> starts;
    std::size_t j = i;
    while (const std::size_t n = white_space_length(line, j)) {
      starts.push_back(j);
      j += n;
    }
    if (starts.size() <= kLongRun) {
      out.append(line.substr(i, j - i));
    } else {
      const std::size_t head_end = starts[kLongRun / 2];
      const std::size_t tail_begin = starts[starts.size() - kLongRun / 2];
      out.append(line.substr(i, head_end - i));
      out.append(line.substr(tail_begin, j - tail_begin));
    }
    i = j;
  }
  return out;
}

// Substring search over a whole block; memmem skips ahead far better than
// a search that stops at every space.
bool contains(std::string_view text, std::string_view word) noexcept {
  return ::memmem(text.data(), text.size(), word.data(), word.size()) != nullptr;
}

struct BlockFacts {
  bool ascii = false;
  bool may_hold_chat = true;
};

void read_line(HandParser& p, std::string_view raw, const BlockFacts& block) {
  ++p.line_number;
  std::string_view line = trim_unicode(raw);
  if (line.empty()) return;
  p.line_is_ascii = block.ascii || is_ascii(line);
  std::string shortened;
  if (has_long_run(line)) {
    shortened = shorten_long_runs(line);
    line = shortened;
  }
  if (block.may_hold_chat && is_chat(raw)) return;
  if (read_marker(p, line)) return;
  if (auto ok = run_section_step(p, line); !ok) {
    p.warnings.push_back(
        ParseWarning{std::string(raw), p.line_number, "Failed to parse: " + ok.error().message()});
    p.unparsed_lines.emplace_back(raw);
  }
}

// Exact name equality, testing the last byte first: seat names often share
// their length and their beginning ("Player1", "Player2").
bool same_name(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && (a.empty() || a.back() == b.back()) && a == b;
}

// A cheap summary of a name: names with different keys differ.
std::uint32_t name_key(std::string_view name) noexcept {
  if (name.empty()) return 0;
  return static_cast<std::uint32_t>(name.size() << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(name.front())) << 8) |
         static_cast<unsigned char>(name.back());
}

void compute_results(ParsedHand& h) {
  h.results.clear();
  h.results.reserve(h.players.size());
  std::vector<std::uint32_t> action_keys;
  action_keys.reserve(h.actions.size());
  for (const HandAction& a : h.actions) action_keys.push_back(name_key(a.player));
  for (const HandPlayer& player : h.players) {
    PlayerHandResult r;
    r.name = player.name;
    double stack = player.stack;
    bool all_in = false, called_all_in = false;
    const std::uint32_t key = name_key(player.name);
    for (std::size_t i = 0; i < h.actions.size(); ++i) {
      if (action_keys[i] != key) continue;
      const HandAction& a = h.actions[i];
      if (!same_name(a.player, player.name)) continue;
      if (a.amount) {
        if (puts_chips_in(a.action_type)) stack -= *a.amount;
        else if (takes_chips_back(a.action_type)) stack += *a.amount;
      }
      all_in = all_in || is_all_in(a.action_type);
      called_all_in = called_all_in || a.action_type == ActionType::CallAllIn;
    }
    r.ending_stack = stack;
    r.net_chips = stack - player.stack;

    std::vector<BountyAward> won;
    double won_sum = 0;
    for (const BountyAward& award : h.bounty_awards) {
      if (!same_name(award.winner, player.name)) continue;
      won.push_back(award);
      won_sum += award.amount;
    }
    r.bounties_won_count = static_cast<std::uint32_t>(won.size());
    if (!won.empty()) r.bounty_won = won_sum;
    if (player.bounty) {
      r.ending_bounty = *player.bounty + (h.tournament.tournament_type == 2 ? won_sum : 0.0);
    }
    h.results.push_back(r);

    if (player.is_hero) {
      HeroSummary hero;
      hero.result = std::move(r);
      hero.bounty_awards = std::move(won);
      hero.was_all_in = all_in;
      hero.called_all_in = called_all_in;
      h.hero = std::move(hero);  // with several hero seats the last one wins
    }
  }
}

void compute_winners(ParsedHand& h) {
  std::vector<std::string> winners;
  for (const HandAction& a : h.actions) {
    if (!collects_pot(a.action_type)) continue;
    bool seen = false;
    for (const std::string& w : winners) seen = seen || same_name(w, a.player);
    if (!seen) winners.push_back(a.player);
  }
  h.winners = std::move(winners);
}

void attach_all_in_ev([[maybe_unused]] ParsedHand& h) {
#if CHIPLORE_HH_HAS_ALLIN_EV
  // The calculator's failures must not cost the hand.
  try {
    std::optional<AllInEv> ev = compute_allin_ev(h);
    if (ev && h.hero) h.hero->all_in_ev = std::move(*ev);
  } catch (...) {
    std::fputs("DEBUG: EV calculation panicked: Any { .. }\n", stderr);
  }
#endif
}

}  // namespace

std::expected<ParsedHand, ParseError> parse_hand(HandParser& parser, std::string_view block,
                                                 bool compute_ev) {
  // Files written in a legacy code page reach us as ill-formed UTF-8; the
  // record only ever holds well-formed text.
  std::string repaired;
  BlockFacts facts;
  facts.ascii = is_ascii(block);
  if (!facts.ascii && !chiplore::utf8::is_valid(block)) {
    repaired = chiplore::utf8::to_valid(block);
    block = repaired;
  }
  while (block.starts_with(kBom)) block.remove_prefix(kBom.size());
  if (block.empty()) return std::unexpected(ParseError{ParseErrorKind::UnexpectedEnd, {}});

  // Room for an ordinary hand's actions without regrowing.
  parser.hand.actions.reserve(64);
  parser.hand.players.reserve(10);
  // Words that few blocks hold, looked for once in the whole block.
  parser.may_hold_bounty_lines = contains(block, "for eliminating");
  facts.may_hold_chat = contains(block, " said,");
  std::size_t pos = 0;
  while (pos < block.size()) {
    std::size_t end = block.find('\n', pos);
    const std::size_t next = end == std::string_view::npos ? block.size() : end + 1;
    if (end == std::string_view::npos) end = block.size();
    std::string_view raw = block.substr(pos, end - pos);
    if (end < block.size() && raw.ends_with('\r')) raw.remove_suffix(1);
    read_line(parser, raw, facts);
    pos = next;
  }

  ParsedHand& h = parser.hand;
  compute_results(h);
  compute_winners(h);
  if (h.hand_id.empty()) return std::unexpected(ParseError{ParseErrorKind::MissingHeader, {}});
  if (h.players.empty()) {
    return std::unexpected(ParseError{ParseErrorKind::Inconsistent, "No players found"});
  }
  // The one place where the all-in EV calculator is reached.
  if (compute_ev) attach_all_in_ev(h);
  return h;
}

}  // namespace chiplore::hh
