// UTF-8 checks for text that comes from outside (files, paths).
#pragma once

#include <string>
#include <string_view>

namespace chiplore::utf8 {

// True when the bytes are well-formed UTF-8.
bool is_valid(std::string_view bytes) noexcept;

// The bytes as UTF-8, each ill-formed sequence replaced by U+FFFD (the same
// maximal-subpart rule as the Unicode standard recommends).
std::string to_valid(std::string_view bytes);

}  // namespace chiplore::utf8
