// What the database already holds of a file's hands, so that blocks stored
// before with the same text need not be parsed again: such hands would be
// skipped by store_hands anyway (same hand id, same source hash).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chiplore/error.hpp"
#include "db/database.hpp"

namespace chiplore::ingest {

// The hand number of a block's header ("PokerStars Hand #123:" gives "123"),
// read without parsing; none when the block does not begin that way.
std::optional<std::string_view> quick_hand_id(std::string_view block);

// For each id, the source hash stored with that hand (none when the hand is
// not stored, its hash is NULL or the id is none). One hold of the lock.
Result<std::vector<std::optional<std::string>>> stored_source_hashes(
    const db::Database& db, const std::vector<std::optional<std::string_view>>& hand_ids);

}  // namespace chiplore::ingest
