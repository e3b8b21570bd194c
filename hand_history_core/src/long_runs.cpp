/*
 * Finds white-space runs of more than kLongRun characters and cuts out their middle. The parser
 * asks the first function about each non-empty trimmed line and builds a shortened copy only when
 * it returns true. Both count characters, not bytes.
 */
#include "long_runs.hpp"

#include <vector>

#include "chiplore/white_space.hpp"

namespace chiplore::hh {
namespace {

// Byte length of the white-space character at i, or 0 if there is none. Continuation bytes
// (10xxxxxx) are counted in, so U+00A0, two bytes in UTF-8, gives 2.
std::size_t white_space_length(std::string_view s, std::size_t i) noexcept {
  if (unicode::white_space_at(s, i) == 0) return 0;
  std::size_t j = i + 1;
  while (j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) ++j;
  return j - i;
}

}  // namespace

bool has_long_white_space_run(std::string_view line) noexcept {
  // Each character takes at least a byte: most lines are too short to hold one.
  if (line.size() <= kLongRun) return false;
  std::size_t run = 0;
  for (std::size_t i = 0; i < line.size();) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c > ' ' && c < 0x80) {  // printable ASCII, the usual case
      run = 0;
      ++i;
      continue;
    }
    const std::size_t n = white_space_length(line, i);
    if (n == 0) {
      run = 0;
      ++i;
      continue;
    }
    // A run of exactly 64 passes; the 65th character returns true.
    if (++run > kLongRun) return true;
    i += n;
  }
  return false;
}

std::string shorten_long_white_space_runs(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    if (white_space_length(line, i) == 0) {
      out.push_back(line[i++]);
      continue;
    }
    // Code points of the run, as byte offsets.
    std::vector<std::size_t> starts;
    std::size_t j = i;
    while (const std::size_t n = white_space_length(line, j)) {
      starts.push_back(j);
      j += n;
    }
    if (starts.size() <= kLongRun) {
      out.append(line.substr(i, j - i));
    } else {
      const std::size_t head_end = starts[kLongRun / 2];
      // With 70 characters, starts[32] ends the head and starts[38] begins the tail: six are
      // dropped, 64 stay.
      const std::size_t tail_begin = starts[starts.size() - kLongRun / 2];
      out.append(line.substr(i, head_end - i));
      out.append(line.substr(tail_begin, j - tail_begin));
    }
    i = j;
  }
  return out;
}

}  // namespace chiplore::hh
