// A tournament entry's amounts in the base currency the player chose.
//
//   convert_to_base(row, config.base_currency);   // row.base_buy_in, ...
#pragma once

#include <string_view>

#include "models/tournament_row.hpp"

namespace chiplore::fx {

// Sets the row's three base amounts and its base profit; each amount stays
// as it is where there is no conversion. The rates are those of the
// accounting day, else the end time, else the start time (a present but
// empty accounting day is used as it is).
void convert_to_base(models::TournamentRow& row, std::string_view base);

}  // namespace chiplore::fx
