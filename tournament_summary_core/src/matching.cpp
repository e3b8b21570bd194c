/*
 * Walks a subject match by match and turns plain text into a pattern for itself, keeping UTF-8
 * characters whole in both.
 */
#include "matching.hpp"

#include "chiplore/utf8.hpp"

namespace chiplore::tsum {

void for_each_match(const Regex& re, std::string_view subject, const std::function<void(const Match&)>& each) {
  std::size_t offset = 0;
  // An offset equal to the size is still tried, as a pattern may match empty text at the end.
  while (offset <= subject.size()) {
    const auto m = re.find(subject, offset);
    if (!m) return;
    each(*m);
    if (m->end() > offset) {
      offset = m->end();
    } else {
      // An empty match: step over one whole character.
      ++offset;
      while (offset < subject.size() && (static_cast<unsigned char>(subject[offset]) & 0xC0) == 0x80) ++offset;
    }
  }
}

std::string escape_pattern(std::string_view literal) {
  // Ill-formed UTF-8 would not compile as a UTF pattern.
  const std::string valid = utf8::to_valid(literal);
  std::string out;
  out.reserve(valid.size() * 2);
  for (char c : valid) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up stay bare, so no multi-byte character is split; "a.b" becomes "a\.b".
    const bool plain = u >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (!plain) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace chiplore::tsum
