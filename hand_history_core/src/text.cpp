/*
 * Turns pieces of hand text into numbers and clean names. parse_money and parse_chips strip signs
 * or separators and pass the rest to read_decimal, which takes a text as a whole or not at all;
 * what it turns down comes back as a ParseError holding the caller's original text. Nothing here
 * keeps state between calls, so the order of calls is free.
 */
#include "chiplore/ascii.hpp"
#include "chiplore/white_space.hpp"
#include "hand_history_core/text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace chiplore::hh {
namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The search resumes at the place of the last cut, so a match formed by joining the text on both
// sides of a cut is not looked for there.
void remove_all(std::string& s, std::string_view what) {
  std::size_t pos = 0;
  while ((pos = s.find(what, pos)) != std::string::npos) s.erase(pos, what.size());
}

bool remove_suffix(std::string& s, std::string_view suffix) {
  if (s.size() < suffix.size() || s.compare(s.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  s.resize(s.size() - suffix.size());
  return true;
}

}  // namespace

bool is_ascii(std::string_view text) noexcept {
  // Eight bytes at a time: most lines are plain ASCII.
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    // memcpy lets the word be read from any address, whatever its alignment. The mask tests the
    // top bit of all eight bytes at once, so byte order plays no part.
    std::memcpy(&word, text.data() + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) & 0x80) return false;
  }
  return true;
}

std::optional<double> read_decimal(std::string_view text) noexcept {
  std::string_view body = text;
  bool negative = false;
  // The sign is taken off here because from_chars does not accept a leading '+'. Only one is
  // removed: in "--5" the second sign reaches the digit scan below, which finds no digit and gives
  // nullopt.
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) return std::nullopt;
  if (ascii::iequals(body, "inf") || ascii::iequals(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (ascii::iequals(body, "nan")) return std::numeric_limits<double>::quiet_NaN();

  // Whole chip counts are the common case: read them without the general path.
  if (body.size() <= 15) {
    // Fifteen digits stay below 10^15, which fits the integer and is under 2^53, so the conversion
    // to double is exact. The body is not empty at this point, so all_digits means at least one
    // digit.
    std::uint64_t v = 0;
    bool all_digits = true;
    for (char c : body) {
      if (!is_digit(c)) {
        all_digits = false;
        break;
      }
      v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (all_digits) {
      const double d = static_cast<double>(v);
      return negative ? -d : d;
    }
  }

  // digits [. digits?] | . digits, then an optional exponent.
  std::size_t i = 0;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < body.size() && is_digit(body[i])) ++i, ++int_digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_digit(body[i])) ++i, ++frac_digits;
  }
  // "5." and ".5" pass, a lone "." does not.
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < body.size() && is_digit(body[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  // Anything left over rejects the whole text, so "12x" or "5 " is no number instead of being read
  // as 12 or 5.
  if (i != body.size()) return std::nullopt;

  double value = 0;
  const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range || ptr != body.data() + body.size()) {
    // Too large or too small for a double: the nearest value, as strtod gives it.
    const std::string copy(body);
    value = std::strtod(copy.c_str(), nullptr);
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::expected<double, ParseError> parse_money(std::string_view text) {
  // The mis-decoded signs go first: "Â£" holds a "£", and removing that
  // alone would leave a stray "Â" in front of the number.
  std::string cleaned(text);
  remove_all(cleaned, "\xC3\xA2\xE2\x80\x9A\xC2\xAC");  // "â‚¬"
  remove_all(cleaned, "\xC3\x82\xC2\xA3");              // "Â£"
  // Compacts the string in place: out never passes i, so a write cannot hit a byte still to be
  // read. "$1,234.50" becomes "1234.50". A text of signs alone ends up empty, which read_decimal
  // refuses.
  std::size_t out = 0;
  for (std::size_t i = 0; i < cleaned.size();) {
    const std::string_view rest = std::string_view(cleaned).substr(i);
    if (rest[0] == '$' || rest[0] == ',') {
      ++i;
    } else if (rest.starts_with("\xC2\xA3")) {  // £
      i += 2;
    } else if (rest.starts_with("\xE2\x82\xA4") || rest.starts_with("\xE2\x82\xAC")) {  // ₤ €
      i += 3;
    } else {
      cleaned[out++] = cleaned[i++];
    }
  }
  cleaned.resize(out);
  if (auto v = read_decimal(cleaned)) return *v;
  return std::unexpected(ParseError{ParseErrorKind::InvalidCurrency, std::string(text)});
}

// Commas are dropped wherever they stand, without checking groups of three: "1,500" gives 1500.
// Currency signs are kept, so "$5" is an error here though parse_money reads it.
std::expected<double, ParseError> parse_chips(std::string_view text) {
  std::optional<double> v;
  if (text.find(',') == std::string_view::npos) {
    v = read_decimal(text);
  } else {
    std::string cleaned;
    cleaned.reserve(text.size());
    for (char c : text) {
      if (c != ',') cleaned.push_back(c);
    }
    v = read_decimal(cleaned);
  }
  if (v) return *v;
  return std::unexpected(ParseError{ParseErrorKind::InvalidChipCount, std::string(text)});
}

// A suffix counts only with its leading space and exact spelling. A player whose whole name is
// "(button)" therefore keeps it, since trimming leaves no space in front.
std::string clean_player_name(std::string_view text) {
  std::string name(unicode::trim(text));
  while (remove_suffix(name, " (button)")) {
  }
  while (remove_suffix(name, " (small blind)")) {
  }
  while (remove_suffix(name, " (big blind)")) {
  }
  return name;
}


}  // namespace chiplore::hh
