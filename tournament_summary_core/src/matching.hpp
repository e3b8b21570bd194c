// Small helpers over the regex layer for the summary reader.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "chiplore/regex.hpp"

namespace chiplore::tsum {

// First match; an engine error counts as no match (the reader never fails).
inline std::optional<Match> first_match(const Regex& re, std::string_view subject) {
  return re.find(subject);
}

// Calls `each` for every match, left to right, without overlaps.
void for_each_match(const Regex& re, std::string_view subject, const std::function<void(const Match&)>& each);

// The text escaped so that a pattern matches it literally.
std::string escape_pattern(std::string_view literal);

}  // namespace chiplore::tsum
