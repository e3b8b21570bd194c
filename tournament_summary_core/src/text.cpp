/*
 * Small text helpers for the readers: lower-casing through ICU, strict number conversion, line
 * splitting and character removal. The number readers return nothing instead of a partial value,
 * so callers choose their own fallback.
 */
#include "text.hpp"

#include <charconv>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace chiplore::tsum::text {

std::string lower(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
  // The root locale keeps the result independent of the machine's language settings. Lower-casing
  // can change the byte length, so offsets into the result do not fit the original text.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::optional<std::uint32_t> whole_number(std::string_view s) {
  // std::from_chars rejects a leading plus sign, so one is removed first.
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Text left over, as in "12a", or a value past the range, as in 4294967296, gives nothing.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::optional<double> amount(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // "1,250.00" stops at the comma and gives nothing, so separators must be removed first.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> lines(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t end = s.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = s.size();
    std::string_view line = s.substr(start, end - start);
    if (!last && line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    // After a last line without a line feed this passes the size and ends the loop.
    start = end + 1;
  }
  return out;
}

std::string without(std::string_view s, char c) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    if (ch != c) out += ch;
  }
  return out;
}

}  // namespace chiplore::tsum::text
