// Summary texts in the forms the PokerStars client writes, one per kind.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "tournament_summary_core/summary.hpp"

namespace chiplore::tsum {
// Test failures show records as their JSON text.
inline void PrintTo(const TournamentSummary& s, std::ostream* os) { *os << summary_to_json(s).value_or("?"); }
// GoogleTest finds PrintTo through the namespace of the printed type, so it has to stand in
// chiplore::tsum and not beside the fixtures.
inline void PrintTo(const EntryResult& e, std::ostream* os) { *os << json::to_text(e); }
}  // namespace chiplore::tsum

namespace tsum_fixtures {

// The finish line names place 3, so the lookup starts from that place. SuperHero on the next line
// must not be counted as an entry of Hero.
inline constexpr std::string_view kInTheMoney =
    "PokerStars Tournament #3719984410, No Limit Hold'em\n"
    "Buy-In: $10.00/$1.00 USD\n"
    "45 players\n"
    "Total Prize Pool: $450.00 USD\n"
    "Tournament started 2024/01/15 19:30:00 CET [2024/01/15 13:30:00 ET]\n"
    "Tournament finished 2024/01/15 22:04:10 CET [2024/01/15 16:04:10 ET]\n"
    "  1: LuckyAce77 (Sweden), $121.50 (27%)\n"
    "  2: riverqueen (Canada), $87.75 (19.5%)\n"
    "  3: Hero (Germany), $63.00 (14%)\n"
    "  4: SuperHero (Brazil), $47.25 (10.5%)\n"
    "  5: fold_pre (Peru),\n"
    "  45: donk123 (Chile),\n"
    "\n"
    "You finished in 3rd place (eliminated at hand #250019283746).\n";

// The start time has no bracketed Eastern part, so the start pattern does not match. Hero's line
// ends in a comma, which reads as a prize of 0.0 and no prize text.
inline constexpr std::string_view kOutOfTheMoney =
    "PokerStars Tournament #3719984411, Pot Limit Omaha\n"
    "Buy-In: $4.40/$0.60 USD\n"
    "180 players\n"
    "Total Prize Pool: $792.00 USD\n"
    "Tournament started 2024/07/01 9:05:00 ET\n"
    "  1: omahaking (Malta), $190.08 (24%)\n"
    "  36: Hero (Germany),\n"
    "  37: SuperHero (Brazil),\n"
    "\n"
    "You finished in 36th place (eliminated at hand #250019000001).\n";

// Without a finish line the player is looked up by name. That finds one hit, so the line-by-line
// scan runs too; it meets the same line again, skips it as known, and rejects SuperHero because
// the name must begin right after the colon.
inline constexpr std::string_view kStillPlaying =
    "PokerStars Tournament #3719984412, No Limit Hold'em\n"
    "Buy-In: $2.00/$0.20 USD\n"
    "412 players\n"
    "Total Prize Pool: $824.00 USD\n"
    "Tournament started 2024/03/09 14:00:00 ET [2024/03/09 14:00:00 ET]\n"
    "\n"
    "  1: chipleader (Canada), still playing\n"
    "  12: Hero (Germany), still playing\n"
    "  13: SuperHero (Brazil), still playing\n"
    "  412: firstout (Peru),\n";

// Hero's lines stand in order of place, which is entries 3, 2 and 1; a line without a marker
// counts as entry 1. Two re-entries at $11.00 each make the $22.00 of the last line.
inline constexpr std::string_view kReEntries =
    "PokerStars Tournament #3719984413, No Limit Hold'em\n"
    "Buy-In: $10.00/$1.00 USD\n"
    "260 players\n"
    "Total Prize Pool: $2600.00 USD\n"
    "Tournament started 2024/02/02 20:00:00 ET [2024/02/02 20:00:00 ET]\n"
    "Tournament finished 2024/02/03 1:12:45 ET [2024/02/03 1:12:45 ET]\n"
    "  1: finalboss (Austria), $624.00 (24%)\n"
    "  14: Hero [3] (Germany), $30.00 (1.154%)\n"
    "  88: Hero [2] (Germany),\n"
    "  130: Hero (Germany),\n"
    "  131: SuperHero [2] (Brazil),\n"
    "\n"
    "You finished in 14th place.\n"
    "\n"
    "You made 2 re-entries for a total of $22.00.\n";

// The buy-in has three parts. The pool holds only the first one: 96 players at $12.30 make
// $1180.80.
inline constexpr std::string_view kBounties =
    "PokerStars Tournament #3719984414, No Limit Hold'em\n"
    "Buy-In: $12.30/$12.25/$2.45 USD\n"
    "96 players\n"
    "Total Prize Pool: $1180.80 USD\n"
    "Tournament started 2024/05/20 21:00:00 ET [2024/05/20 21:00:00 ET]\n"
    "Tournament finished 2024/05/21 0:30:00 ET [2024/05/21 0:30:00 ET]\n"
    "  1: Hero (Germany), $402.10 (34.05%)\n"
    "  2: bountyhunter (Finland), $251.33 (21.28%)\n"
    "\n"
    "You finished in 1st place.\n"
    "\n"
    "You collected 11 bounties for a total of USD 310.50.\n";

// The pool is 60 times $5.50 plus the added $20.00, which makes $350.00. The prize of places 1 to
// 3 is a phrase and not an amount, so Hero's prize has to come from the target tournament's
// buy-in.
inline constexpr std::string_view kSatellite =
    "PokerStars Tournament #3719984415, No Limit Hold'em\n"
    "Super Satellite\n"
    "Buy-In: $5.50/$0.50 USD\n"
    "60 players\n"
    "$20.00 USD added to the prize pool by PokerStars\n"
    "Total Prize Pool: $350.00 USD\n"
    "Target Tournament #3720000001 Buy-In: $100.00/$9.00 USD\n"
    "3 tickets to the target tournament\n"
    "Tournament started 2024/11/03 12:00:00 ET [2024/11/03 12:00:00 ET]\n"
    "Tournament finished 2024/11/03 14:41:09 ET [2024/11/03 14:41:09 ET]\n"
    "  1: seatwinner (Ireland),  (qualified for the target tournament)\n"
    "  2: Hero (Germany),  (qualified for the target tournament)\n"
    "  3: thirdseat (Spain),  (qualified for the target tournament)\n"
    "  4: bubbleboy (Italy), $50.00 (14.29%)\n"
    "\n"
    "You finished in 2nd place.\n";

// There is no buy-in line here, and the places jump from 1 to 4, so a result must be found by its
// printed place and not by counting lines.
inline constexpr std::string_view kFreeroll =
    "PokerStars Tournament #3719984416, No Limit Hold'em\n"
    "Freeroll\n"
    "9000 players\n"
    "$250.00 USD added to the prize pool by PokerStars\n"
    "Total Prize Pool: $250.00 USD\n"
    "Tournament started 2024/04/04 10:00:00 ET [2024/04/04 10:00:00 ET]\n"
    "  1: freebird (Norway), $50.00 (20%)\n"
    "  4: Hero (Germany), $20.00 (8%)\n"
    "\n"
    "You finished in 4th place (eliminated at hand #250011111111).\n";

// The literals are split after some escapes because a hex escape takes in each hex digit that
// follows: "\xAC" directly before "9.04" would be read as one longer escape.
inline constexpr std::string_view kEuro =
    "PokerStars Tournament #3719984417, No Limit Hold'em\n"
    "Buy-In: \xE2\x82\xAC" "9.04/\xE2\x82\xAC" "0.96 EUR\n"
    "9 players\n"
    "Total Prize Pool: \xE2\x82\xAC" "81.36 EUR\n"
    "Tournament started 2024/09/10 18:33:56 CET [2024/09/10 12:33:56 ET]\n"
    "  1: Jos\xC3\xA9Mar\xC3\xAD" "a (Spain), \xE2\x82\xAC" "40.68 (50%)\n"
    "  2: Hero (Germany), \xE2\x82\xAC" "24.41 (30%)\n"
    "\n"
    "You finished in 2nd place.\n";

// A field of `players` with the player at `place`.
inline std::string large_field(int players, int place) {
  std::string text =
      "PokerStars Tournament #3719984418, No Limit Hold'em\n"
      "Buy-In: $0.98/$0.12 USD\n" +
      std::to_string(players) +
      " players\n"
      "Total Prize Pool: $29400.00 USD\n"
      "Tournament started 2024/06/16 15:00:00 ET [2024/06/16 15:00:00 ET]\n\n";
  for (int i = 1; i <= players; ++i) {
    // The other names are "player" plus the place, so no second line can match Hero.
    text += "  " + std::to_string(i) + ": " + (i == place ? std::string("Hero") : "player" + std::to_string(i));
    // Only the first three places carry a prize, written with a thousands separator. Place 2
    // therefore tests comma removal, while a later place tests a line that ends in a comma.
    text += i <= 3 ? " (Canada), $1,250.00 (4.252%)\n" : " (Canada),\n";
  }
  // The suffix is "th" even for place 2. The finish pattern accepts each of the four suffixes
  // after any number, so "2th" is still read as 2.
  text += "\nYou finished in " + std::to_string(place) + "th place (eliminated at hand #250099999999).\n";
  return text;
}

// Expects text with bare line feeds; an existing carriage return would be doubled.
inline std::string with_crlf(std::string_view lf) {
  std::string out;
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace tsum_fixtures
