// The hand parser: one PokerStars tournament hand block in, one ParsedHand
// out. Lines that do not fit become warnings; only an empty block, a block
// without a readable header and a hand without seats fail.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hand_history_core/types.hpp"

namespace chiplore::hh {

// Which part of the block is being read.
enum class Section : std::uint8_t {
  Header,
  Table,
  Seats,
  Antes,
  Blinds,
  HoleCards,
  Marker,
  Flop,
  Turn,
  River,
  Showdown,
  Summary,
};

// Chips each player has put in on the current street. A hand has few
// players, so a flat list beats hashing.
class StreetCommitments {
 public:
  // 0 when the player has put nothing in.
  double get(std::string_view player) const noexcept;
  void set(std::string_view player, double chips);
  void clear() noexcept { entries_.clear(); }
  bool empty() const noexcept { return entries_.empty(); }
  std::size_t size() const noexcept { return entries_.size(); }
  bool contains(std::string_view player) const noexcept;

 private:
  std::vector<std::pair<std::string, double>> entries_;
};

// The state of one parse. One parser serves one hand block.
struct HandParser {
  ParsedHand hand;
  std::vector<ParseWarning> warnings;
  std::vector<std::string> unparsed_lines;
  StreetCommitments street_commitments;
  std::uint64_t line_number = 0;
  std::uint32_t action_counter = 0;
  bool seat_bounty_seen = false;
  bool seats_closed = false;
  Street street = Street::Preflop;
  Section section = Section::Header;
  // False when the block holds no "for eliminating" at all, so that no line
  // needs the bounty patterns; parse_hand sets it.
  bool may_hold_bounty_lines = true;
  // The line being read is plain ASCII, so the patterns may take their
  // faster ASCII form; parse_hand sets it per line.
  bool line_is_ascii = false;
};

// Parses one hand block (text from a "PokerStars Hand #" line up to the
// next). Leading byte-order marks are skipped, CRLF line ends accepted and
// ill-formed UTF-8 read with U+FFFD in place of the bad bytes. The parser
// keeps its own state and record; the result is an independent copy. With
// `compute_ev` the all-in EV calculator runs on the finished hand.
std::expected<ParsedHand, ParseError> parse_hand(HandParser& parser, std::string_view block,
                                                 bool compute_ev);

// End of the seat list: runs its test once per hand (a bounty buy-in whose
// seats show no bounty makes tournament type 3).
void close_seats(HandParser& parser);

}  // namespace chiplore::hh
