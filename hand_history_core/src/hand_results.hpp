// What the parser derives from a hand once its last line is read.
#pragma once

#include "hand_history_core/types.hpp"

namespace chiplore::hh {

// One result per seat, in seat order, and the hero's summary.
void compute_results(ParsedHand& hand);

// The players who collected a pot, each once, in the order of their first pot.
void compute_winners(ParsedHand& hand);

}  // namespace chiplore::hh
