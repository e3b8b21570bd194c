// Turning one parsed hand into the record the database stores.
#pragma once

#include <string_view>

#include "chiplore/error.hpp"
#include "hand_history_core/types.hpp"
#include "models/stored_hand.hpp"

namespace chiplore::ingest {

// Fails with "parsed hand is missing hand_id" or "parsed hand {id} is missing
// tournament_id" when either is blank. `block` is the text the hand was
// parsed from (its hash and currency come from it), `source_path` the
// file's path as text.
Result<models::StoredHand> build_stored_hand(const hh::ParsedHand& hand, std::string_view block,
                                             std::string_view source_path);

}  // namespace chiplore::ingest
