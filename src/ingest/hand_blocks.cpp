/*
 * Cuts a hand-history text into blocks and works out facts from block text. split_hand_blocks
 * first shortens the caller's string in place, then returns views into it, so the string must
 * outlive the blocks and stay unchanged while they are used. The other functions keep no state and
 * can be called in any order.
 */
#include "ingest/hand_blocks.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "chiplore/time_text.hpp"
#include "chiplore/white_space.hpp"

namespace chiplore::ingest {
namespace {

constexpr std::string_view kHandStart = "PokerStars Hand #";

}  // namespace

std::vector<std::string_view> split_hand_blocks(std::string& text) {
  // Without the carriage returns of CRLF line ends, joining the lines with
  // line feeds gives the text back, so each block is a piece of it.
  if (text.find("\r\n") != std::string::npos) {
    // Writing never overtakes reading, since out is at most i. A "\r" without a line feed after it
    // is kept.
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      text[out++] = text[i];
    }
    text.resize(out);
  }
  const std::string_view all = text;
  std::vector<std::string_view> blocks;
  std::size_t start = 0;
  bool gathered_has_text = false;
  std::size_t pos = 0;
  while (pos < all.size()) {
    std::size_t end = all.find('\n', pos);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view line = all.substr(pos, end - pos);
    // The header line itself then counts as text, so the next header closes its block. Blank lines
    // ahead of the first header don't, and stay at the front of that block.
    if (line.starts_with(kHandStart) && gathered_has_text) {
      blocks.push_back(unicode::trim_end(all.substr(start, pos - start)));
      start = pos;
      gathered_has_text = false;
    }
    if (!gathered_has_text && !unicode::is_blank(line)) gathered_has_text = true;
    pos = end < all.size() ? end + 1 : end;
  }
  const std::string_view last = all.substr(start);
  // The last piece has no header after it to close it. Requiring one at its start is what leaves a
  // text without hands with no blocks.
  if (unicode::trim_start(last).starts_with(kHandStart)) blocks.push_back(unicode::trim_end(last));
  return blocks;
}

std::string block_currency(std::string_view block) {
  std::string_view first = block.substr(0, block.find('\n'));
  if (!first.empty() && first.back() == '\r' && first.size() < block.size()) first.remove_suffix(1);
  auto has = [&](std::string_view needle) { return first.find(needle) != std::string_view::npos; };
  // The first match wins: a line with both a euro and a pound sign gives "EUR".
  if (has(" EUR ") || has("\u20ac")) return "EUR";
  if (has(" GBP ") || has("\u00a3")) return "GBP";
  if (has(" CAD ")) return "CAD";
  return "USD";
}

std::string hand_source_hash(std::string_view block) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : block) {
    // Where char is signed, a byte above 0x7f would otherwise be sign-extended and change the
    // upper bits of the hash.
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return fmt::format("{:016x}", h);
}

std::optional<std::string> played_at_from_text(const std::optional<std::string>& date_time_text) {
  if (!date_time_text) return std::nullopt;
  const std::string_view text = *date_time_text;
  const auto open = text.find('[');
  const auto close = open == std::string_view::npos ? open : text.find(" ET]", open + 1);
  if (close != std::string_view::npos) {
    const std::string_view piece = text.substr(open + 1, close - open - 1);
    // Final even when the bracketed time does not read; the forms below are tried only without a
    // bracketed time.
    return chiplore::eastern_to_utc(piece);
  }
  // The first 19 bytes, unless they cut a character.
  if (text.size() == 19 || (text.size() > 19 && (static_cast<unsigned char>(text[19]) & 0xc0) != 0x80)) {
    if (auto utc = chiplore::eastern_to_utc(text.substr(0, 19))) return utc;
  }
  // Old histories write a one-digit hour ("2006/11/03 9:33:53 ET"): the
  // date and the time as far as the next space.
  const auto date_end = text.find(' ');
  if (date_end == std::string_view::npos) return std::nullopt;
  const auto time_start = text.find_first_not_of(' ', date_end);
  if (time_start == std::string_view::npos) return std::nullopt;
  // In "2006/11/03 9:33:53 ET" the time starts at 11 and the next space is at 18, which leaves
  // "2006/11/03 9:33:53". Without a further space the whole text is read.
  return chiplore::eastern_to_utc(text.substr(0, text.find(' ', time_start)));
}

}  // namespace chiplore::ingest
