// Unicode white space on UTF-8 text, as the import needs it for trimming
// names and for telling blank text from content.
#pragma once

#include <string>
#include <string_view>

namespace chiplore::ingest {

// Both ends trimmed of Unicode White_Space.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
// True when the text holds nothing but Unicode White_Space.
bool is_blank(std::string_view text);

}  // namespace chiplore::ingest
