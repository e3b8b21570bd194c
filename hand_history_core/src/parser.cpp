#include "hand_history_core/parser.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chiplore/utf8.hpp"
#include "chiplore/white_space.hpp"
#include "hand_history_core/allin_ev.hpp"
#include "hand_history_core/line_parsers.hpp"
#include "hand_history_core/patterns.hpp"
#include "hand_history_core/text.hpp"
#include "hand_results.hpp"
#include "long_runs.hpp"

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
  while (unicode::white_space_at(line, k) != 0) {
    ++k;
    while (k < line.size() && (static_cast<unsigned char>(line[k]) & 0xC0) == 0x80) ++k;
  }
  if (k == 3) return {};
  return line.substr(k);
}

// A flop, turn or river marker: its `cards` new board cards, and the
// street's bets start afresh. True when the line was one.
bool read_board_marker(HandParser& p, std::string_view line, PatternId id, Street street, Section section, int cards) {
  const LineMatch m(id, line, p.line_is_ascii);
  if (!m) return false;
  p.street = street;
  p.section = section;
  for (int g = 1; g <= cards; ++g) p.hand.board.emplace_back(m->group_or_empty(g));
  p.street_commitments.clear();
  return true;
}

// Street markers work from any section. True when the line was one.
bool read_marker(HandParser& p, std::string_view line) {
  if (!line.starts_with("***")) return false;
  const std::string_view word = marker_word(line);
  if (word.starts_with("HOLE") && LineMatch(PatternId::HoleCards, line, p.line_is_ascii)) {
    if (p.section == Section::Seats) close_seats(p);
    p.street = Street::Preflop;
    p.section = Section::HoleCards;
    return true;
  }
  if ((word.starts_with("FLOP") && read_board_marker(p, line, PatternId::Flop, Street::Flop, Section::Flop, 3)) ||
      (word.starts_with("TURN") && read_board_marker(p, line, PatternId::Turn, Street::Turn, Section::Turn, 1)) ||
      (word.starts_with("RIVER") && read_board_marker(p, line, PatternId::River, Street::River, Section::River, 1))) {
    return true;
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
  std::string_view line = unicode::trim(raw);
  if (line.empty()) return;
  p.line_is_ascii = block.ascii || is_ascii(line);
  std::string shortened;
  if (has_long_white_space_run(line)) {
    shortened = shorten_long_white_space_runs(line);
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

void attach_all_in_ev(ParsedHand& h) {
  // The calculator's failures must not cost the hand.
  try {
    std::optional<AllInEv> ev = compute_allin_ev(h);
    if (ev && h.hero) h.hero->all_in_ev = std::move(*ev);
  } catch (...) {
    std::fputs("DEBUG: EV calculation panicked: Any { .. }\n", stderr);
  }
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
