// Every seven-card hand, each once, for the tests and the benchmarks that
// walk them all.
#pragma once

#include <array>
#include <utility>

#include "poker_eval/card.hpp"

namespace chiplore::eval {

// Calls `visit(cards)` for every set of seven distinct cards, its cards in
// descending order, until `visit` returns false. Neighbours in this order
// share all but their last cards.
template <typename Visit>
void for_each_seven_card_hand(Visit&& visit) {
  std::array<CardIndex, 7> c{};
  for (c[0] = 6; c[0] < 52; ++c[0])
    for (c[1] = 5; c[1] < c[0]; ++c[1])
      for (c[2] = 4; c[2] < c[1]; ++c[2])
        for (c[3] = 3; c[3] < c[2]; ++c[3])
          for (c[4] = 2; c[4] < c[3]; ++c[4])
            for (c[5] = 1; c[5] < c[4]; ++c[5])
              for (c[6] = 0; c[6] < c[5]; ++c[6])
                if (!visit(std::as_const(c))) return;
}

}  // namespace chiplore::eval
