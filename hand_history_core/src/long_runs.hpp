// Long runs of white space in a line, shortened before the patterns see it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace chiplore::hh {

// Several patterns are a lazy name followed by white space and a word; on a
// run of k white-space characters they retry the run k times over. A run
// longer than kLongRun keeps its first and last kLongRun / 2 characters:
// every pattern treats all these characters alike and only asks for one or
// more of them, so the matches stay the same (only a name holding such a
// run would read shorter), and the parse stays linear in the line.
constexpr std::size_t kLongRun = 64;

// True when some run of white space in the line is longer than kLongRun.
bool has_long_white_space_run(std::string_view line) noexcept;

// The line with every such run cut to its first and last kLongRun / 2 characters.
std::string shorten_long_white_space_runs(std::string_view line);

}  // namespace chiplore::hh
