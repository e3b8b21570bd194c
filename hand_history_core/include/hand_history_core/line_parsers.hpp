// The line steps of the hand parser, one per kind of section, and the bounty
// step that the action, showdown and summary steps try first. Each takes a
// trimmed line that is no street marker; a line it does not recognise is
// ignored, and only a number that does not read (or, for the header step, a
// header that does not match) fails it. Whatever a step changed before it
// failed stays changed.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "hand_history_core/parser.hpp"

namespace chiplore::hh {

using StepResult = std::expected<void, ParseError>;

StepResult header_step(HandParser& parser, std::string_view line);
StepResult table_step(HandParser& parser, std::string_view line);
StepResult seat_step(HandParser& parser, std::string_view line);
StepResult ante_step(HandParser& parser, std::string_view line);
StepResult action_step(HandParser& parser, std::string_view line);
StepResult showdown_step(HandParser& parser, std::string_view line);
StepResult summary_step(HandParser& parser, std::string_view line);

// True when the line was a bounty line and has been recorded.
std::expected<bool, ParseError> bounty_step(HandParser& parser, std::string_view line);

// "A, B and C" / "A & B" into the names, in order, without empty pieces.
std::vector<std::string> split_winner_names(std::string_view text);

}  // namespace chiplore::hh
