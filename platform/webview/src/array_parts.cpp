/*
 * Cuts the text of a JSON array into byte ranges of at least part_bytes each, save perhaps the
 * last, at places where },{" occurs, leaving the outer brackets and the cut commas out; an empty
 * result means that it was not cut.
 */
#include "webview/array_parts.hpp"

#include <cstring>

namespace chiplore::webview {

std::vector<std::pair<std::size_t, std::size_t>> array_parts(std::string_view array_text, std::size_t part_bytes) {
  std::vector<std::pair<std::size_t, std::size_t>> parts;
  if (array_text.size() < 2 || array_text.front() != '[' || array_text.back() != ']' || part_bytes == 0) return parts;
  static constexpr char kCut[] = "},{\"";
  const std::size_t end = array_text.size() - 1;  // the closing bracket
  std::size_t begin = 1;
  while (end - begin > part_bytes) {
    // The part's closing brace is at least part_bytes - 1 bytes on.
    const char* from = array_text.data() + begin + part_bytes - 1;
    // With [{"a":1},{"a":2}] and part_bytes 4 the search starts at byte 4 and finds 7, giving 1 to
    // 8 and then 9 to 16.
    const void* found = memmem(from, static_cast<std::size_t>(array_text.data() + end - from), kCut, sizeof kCut - 1);
    if (found == nullptr) break;
    const auto brace = static_cast<std::size_t>(static_cast<const char*>(found) - array_text.data());
    parts.emplace_back(begin, brace + 1);
    begin = brace + 2;  // past the comma
  }
  if (parts.empty()) return parts;
  parts.emplace_back(begin, end);
  return parts;
}

}  // namespace chiplore::webview
