// A long JSON array of objects read as several shorter arrays. The page's
// process turns an answer's text into a string of its own before parsing
// it, and for a text of tens of megabytes that string is fresh memory every
// time, which on a busy machine costs as much as the parse; parts of about a
// megabyte each reuse the memory of the part before.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace chiplore::webview {

// The parts of `array_text` (one JSON array, "[" to "]"), each the text of
// one or more whole elements without the commas between parts, as
// [begin, end) spans, each at least `part_bytes` long but the last. A part
// ends at a "}" followed by ",{\"". Those bytes may also lie inside a string
// (one ending in "},{", whose closing quote follows) or in an element's
// nested array of objects; a part cut there leaves a string or an object
// open and never parses by itself, so the parts are the array's elements
// only when every part parses as an array ("[" part "]"), which the caller
// checks.
// Gives no parts for a text that is not an array of at least two parts.
std::vector<std::pair<std::size_t, std::size_t>> array_parts(std::string_view array_text, std::size_t part_bytes);

// From this size on the web process parses a text in parts of
// kPartBytes (the script engine's copy of a longer text is fresh memory
// every time); a list sent ahead of its answer comes in parts of that size.
inline constexpr std::size_t kPartsFrom = 16 * 1024 * 1024;
inline constexpr std::size_t kPartBytes = 1024 * 1024;

}  // namespace chiplore::webview
