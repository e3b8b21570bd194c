// Unicode White_Space in UTF-8 text: U+0009..U+000D, U+0020, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and U+3000. Bytes
// that are not a well-formed sequence (a stray continuation byte, a sequence
// cut short, an overlong form) are never white space. The byte tests are
// inline: the hand parser asks them for every character of a long line.
#pragma once

#include <cstddef>
#include <string_view>

namespace chiplore::unicode {

// Length in bytes of the White_Space code point that starts at byte `i`, or 0
// (also when `i` is at or past the end).
constexpr std::size_t white_space_at(std::string_view s, std::size_t i) noexcept {
  if (i >= s.size()) return 0;
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D)) return 1;
  if (b0 < 0xC2 || b0 > 0xE3) return 0;  // other ASCII, continuation bytes, overlong or longer leads
  const std::size_t left = s.size() - i;
  if (b0 == 0xC2) {
    if (left < 2) return 0;
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    return b1 == 0x85 || b1 == 0xA0 ? 2 : 0;  // U+0085, U+00A0
  }
  if (left < 3) return 0;
  const auto b1 = static_cast<unsigned char>(s[i + 1]);
  const auto b2 = static_cast<unsigned char>(s[i + 2]);
  switch (b0) {
    case 0xE1:
      return b1 == 0x9A && b2 == 0x80 ? 3 : 0;  // U+1680
    case 0xE2:
      if (b1 == 0x80) {
        // U+2000..U+200A, U+2028, U+2029, U+202F
        return (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF ? 3 : 0;
      }
      return b1 == 0x81 && b2 == 0x9F ? 3 : 0;  // U+205F
    case 0xE3:
      return b1 == 0x80 && b2 == 0x80 ? 3 : 0;  // U+3000
    default:
      return 0;
  }
}

// Length in bytes of the White_Space code point that ends just before byte
// `end`, or 0. Every such code point starts with a byte that cannot continue
// another sequence, so reading it backwards agrees with reading forwards.
constexpr std::size_t white_space_before(std::string_view s, std::size_t end) noexcept {
  if (end == 0 || end > s.size()) return 0;
  if (static_cast<unsigned char>(s[end - 1]) < 0x80) return white_space_at(s, end - 1);
  if (end >= 2 && white_space_at(s, end - 2) == 2) return 2;
  if (end >= 3 && white_space_at(s, end - 3) == 3) return 3;
  return 0;
}

// The text without its leading, trailing, or leading and trailing White_Space.
std::string_view trim_start(std::string_view s) noexcept;
std::string_view trim_end(std::string_view s) noexcept;
std::string_view trim(std::string_view s) noexcept;

// True when the text holds nothing but White_Space.
inline bool is_blank(std::string_view s) noexcept { return trim_start(s).empty(); }

}  // namespace chiplore::unicode
