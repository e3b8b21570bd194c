/*
 * Turns enum values into text by using the value itself as an index into a table. The order of
 * each table must therefore follow the order of its enum, and a value added to one needs an entry
 * at the same place in the other.
 */
#include "hand_history_core/types.hpp"

#include <cstddef>

namespace chiplore::hh {
namespace {

struct ErrorText {
  std::string_view prefix;  // the whole message for kinds that carry nothing
  bool carries_text;
};

// Indexed by ParseErrorKind.
constexpr std::array<ErrorText, 12> kErrorTexts{{
    {"Hand history missing header line", false},
    {"Invalid header format: ", true},
    {"Missing table information", false},
    {"Invalid seat information: ", true},
    {"Invalid action format: ", true},
    {"Invalid street transition: ", true},
    {"Hero cards not found in hand", false},
    {"Invalid currency format: ", true},
    {"Invalid chip count: ", true},
    {"Invalid date format: ", true},
    {"Unexpected end of hand history", false},
    {"Inconsistent data: ", true},
}};

}  // namespace

std::string_view to_string(Street street) noexcept {
  return kStreetNames[static_cast<std::size_t>(street)];
}

std::string_view to_string(ActionType type) noexcept {
  return kActionTypeNames[static_cast<std::size_t>(type)];
}

// The carried text is appended only for kinds marked for it: an invalid chip count with text "12x"
// reads "Invalid chip count: 12x".
std::string ParseError::message() const {
  const ErrorText& e = kErrorTexts[static_cast<std::size_t>(kind)];
  std::string out(e.prefix);
  if (e.carries_text) out += text;
  return out;
}

}  // namespace chiplore::hh
