#include "text.hpp"

#include <charconv>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace chiplore::tsum::text {
namespace {

bool is_space(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

// Offset of the first byte that is not white space.
std::size_t skip_leading(std::string_view s) {
  std::size_t i = 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto length = static_cast<std::int32_t>(s.size());
  auto at = static_cast<std::int32_t>(0);
  while (at < length) {
    UChar32 c = 0;
    std::int32_t next = at;
    U8_NEXT(bytes, next, length, c);
    if (!is_space(c)) break;
    at = next;
  }
  i = static_cast<std::size_t>(at);
  return i;
}

// Offset just past the last byte that is not white space.
std::size_t skip_trailing(std::string_view s) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
  auto at = static_cast<std::int32_t>(s.size());
  while (at > 0) {
    UChar32 c = 0;
    std::int32_t prev = at;
    U8_PREV(bytes, 0, prev, c);
    if (!is_space(c)) break;
    at = prev;
  }
  return static_cast<std::size_t>(at);
}

}  // namespace

std::string_view trim_start(std::string_view s) { return s.substr(skip_leading(s)); }

std::string_view trim_end(std::string_view s) { return s.substr(0, skip_trailing(s)); }

std::string_view trim(std::string_view s) { return trim_start(trim_end(s)); }

std::string lower(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::optional<std::uint32_t> whole_number(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::optional<double> amount(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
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
