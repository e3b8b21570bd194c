#include "ingest/text.hpp"

namespace chiplore::ingest {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

// The code point starting at `at` and its length in bytes. Bytes that do not
// form a sequence read as U+FFFD, which is never white space.
char32_t decode_at(std::string_view s, std::size_t at, std::size_t& length) {
  const auto b = static_cast<unsigned char>(s[at]);
  auto cont = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[at + i]) & 0x3f); };
  length = 1;
  if (b < 0x80) return b;
  if ((b >> 5) == 0x6 && at + 1 < s.size()) {
    length = 2;
    return ((b & 0x1fu) << 6) | cont(1);
  }
  if ((b >> 4) == 0xe && at + 2 < s.size()) {
    length = 3;
    return ((b & 0x0fu) << 12) | (cont(1) << 6) | cont(2);
  }
  if ((b >> 3) == 0x1e && at + 3 < s.size()) {
    length = 4;
    return ((b & 0x07u) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
  }
  return 0xfffd;
}

}  // namespace

std::string_view trim_start(std::string_view s) {
  std::size_t i = 0, n = 0;
  while (i < s.size() && is_white_space(decode_at(s, i, n))) i += n;
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  while (!s.empty()) {
    if (static_cast<unsigned char>(s.back()) < 0x80) {
      if (!is_white_space(static_cast<unsigned char>(s.back()))) return s;
      s.remove_suffix(1);
      continue;
    }
    // Step back to the first byte of the last code point.
    std::size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xc0) == 0x80) --start;
    std::size_t n = 0;
    const char32_t c = decode_at(s, start, n);
    if (start + n != s.size() || !is_white_space(c)) return s;
    s.remove_suffix(n);
  }
  return s;
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

bool is_blank(std::string_view s) { return trim_start(s).empty(); }

}  // namespace chiplore::ingest
