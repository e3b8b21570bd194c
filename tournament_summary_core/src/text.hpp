// Text readings shared by the summary reader and the results lookup.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chiplore::tsum::text {

// Full Unicode lower-case form.
std::string lower(std::string_view s);

// An optional "+" and ASCII digits, at most 4294967295.
std::optional<std::uint32_t> whole_number(std::string_view s);

// A decimal number as a double; the whole text must convert.
std::optional<double> amount(std::string_view s);

// Lines cut at line feeds, a carriage return before the line feed dropped;
// a final line feed gives no empty last line.
std::vector<std::string_view> lines(std::string_view s);

// The text with every occurrence of `c` removed.
std::string without(std::string_view s, char c);

}  // namespace chiplore::tsum::text
