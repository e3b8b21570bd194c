// Reading one PokerStars tournament-summary file for one player.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "chiplore/regex.hpp"
#include "tournament_summary_core/summary.hpp"

namespace chiplore::tsum {

// The summary read from the file's whole text for the player, as the JSON
// text of a TournamentSummary. Never fails: what the text does not hold
// stays absent. Leading byte-order marks are ignored and CRLF line ends read
// as LF ones.
std::string parse_summary_json(std::string_view summary_text, std::string_view player_name);

// The same text; the name the reader's steps go by.
std::string parse_tournament_summary(std::string_view summary_text, std::string_view player_name);

// The record itself, before it is written as JSON.
TournamentSummary read_tournament_summary(std::string_view summary_text, std::string_view player_name);

// The first match of `pattern` (whose group 1 is an Eastern date and time
// "YYYY/MM/DD H:MM:SS") as UTC RFC 3339 text.
std::optional<std::string> parse_et_time(std::string_view summary_text, const Regex& pattern);

}  // namespace chiplore::tsum
