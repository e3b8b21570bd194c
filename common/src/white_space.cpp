/*
 * Trims white space by stepping over one whole character at a time until the lookup gives 0; the
 * results are views into the caller's text, which must outlive them.
 */
#include "chiplore/white_space.hpp"

namespace chiplore::unicode {

std::string_view trim_start(std::string_view s) noexcept {
  std::size_t b = 0;
  while (const std::size_t n = white_space_at(s, b)) b += n;
  return s.substr(b);
}

std::string_view trim_end(std::string_view s) noexcept {
  std::size_t e = s.size();
  while (const std::size_t n = white_space_before(s, e)) e -= n;
  return s.substr(0, e);
}

std::string_view trim(std::string_view s) noexcept { return trim_end(trim_start(s)); }

}  // namespace chiplore::unicode
