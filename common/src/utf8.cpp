/*
 * Walks bytes as UTF-8, either to tell whether they are well formed or to build a copy with each
 * ill-formed stretch replaced by U+FFFD. Both public functions step through the text with one
 * index and take their verdict from sequence_length, so they agree on what counts as well formed.
 */
#include "chiplore/utf8.hpp"

#include <cstdint>

namespace chiplore::utf8 {
namespace {

// Length of the well-formed sequence starting at s[i], or 0 when ill-formed;
// `consumed` gets the length of the maximal ill-formed subpart otherwise.
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& consumed) noexcept {
  const auto b0 = static_cast<std::uint8_t>(s[i]);
  consumed = 1;
  if (b0 < 0x80) return 1;
  std::size_t need = 0;
  // These bounds apply to the second byte alone: raising lo after E0 and F0 shuts out overlong
  // forms, lowering hi shuts out surrogates after ED and values above U+10FFFF after F4.
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 == 0xE0) {
    need = 2; lo = 0xA0;
  } else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) {
    need = 2;
  } else if (b0 == 0xED) {
    need = 2; hi = 0x9F;
  } else if (b0 == 0xF0) {
    need = 3; lo = 0x90;
  } else if (b0 >= 0xF1 && b0 <= 0xF3) {
    need = 3;
  } else if (b0 == 0xF4) {
    need = 3; hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return 0;
    const auto b = static_cast<std::uint8_t>(s[i + k]);
    const std::uint8_t l = k == 1 ? lo : 0x80;
    const std::uint8_t h = k == 1 ? hi : 0xBF;
    if (b < l || b > h) return 0;
    // Counted only once the byte is accepted, so a rejected byte is looked at again as a possible
    // start.
    consumed = k + 1;
  }
  return need + 1;
}

}  // namespace

bool is_valid(std::string_view bytes) noexcept {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Fast path over ASCII.
    if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t consumed = 0;
    const std::size_t n = sequence_length(bytes, i, consumed);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string to_valid(std::string_view bytes) {
  std::string out;
  // A first guess: one bad byte becomes three, so the result can outgrow it.
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t consumed = 0;
    const std::size_t n = sequence_length(bytes, i, consumed);
    if (n != 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      i += consumed;
    }
  }
  return out;
}

}  // namespace chiplore::utf8
