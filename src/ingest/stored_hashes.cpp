/*
 * Reads the hand number of a block cheaply and fetches the source hashes already stored for a list
 * of such numbers. The result has one slot per input id in the same order, so position alone links
 * a block to its hash. An error on one id ends the whole lookup and drops the hashes found so far.
 */
#include "ingest/stored_hashes.hpp"

#include "chiplore/white_space.hpp"

namespace chiplore::ingest {

std::optional<std::string_view> quick_hand_id(std::string_view block) {
  constexpr std::string_view start = "PokerStars Hand #";
  const std::string_view text = unicode::trim_start(block);
  if (!text.starts_with(start)) return std::nullopt;
  std::size_t end = start.size();
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  // The length is tested before the character is read. The returned view points into `block`, so
  // the block's text must outlive it.
  if (end == start.size() || end >= text.size() || text[end] != ':') return std::nullopt;
  return text.substr(start.size(), end - start.size());
}

Result<std::vector<std::optional<std::string>>> stored_source_hashes(
    const db::Database& db, const std::vector<std::optional<std::string_view>>& hand_ids) {
  std::vector<std::optional<std::string>> out(hand_ids.size());
  auto guard = db::lock_connection(db);
  if (!guard) return std::unexpected(std::move(guard.error()));
  auto stmt = guard->cached("SELECT source_hash FROM hands WHERE hand_id = ?1");
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  for (std::size_t i = 0; i < hand_ids.size(); ++i) {
    if (!hand_ids[i]) continue;
    (*stmt)->reset();
    if (auto bound = (*stmt)->bind(1, *hand_ids[i]); !bound) return std::unexpected(std::move(bound.error()));
    auto row = (*stmt)->step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) continue;
    auto hash = (*stmt)->column<std::optional<std::string>>(0);
    if (!hash) return std::unexpected(std::move(hash.error()));
    out[i] = std::move(*hash);
  }
  return out;
}

}  // namespace chiplore::ingest
