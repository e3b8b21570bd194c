#include "db/list_order.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace chiplore::db {
namespace {

std::string_view list_time(const models::TournamentRow& r) noexcept {
  const std::optional<std::string>& time = r.end_time ? r.end_time : r.last_played_at ? r.last_played_at : r.start_time;
  return time ? std::string_view(*time) : std::string_view();
}

// Eight bytes of `text` from `from` on, zero padded, as a number that
// compares as the bytes do.
std::uint64_t big_endian(std::string_view text, std::size_t from) noexcept {
  unsigned char bytes[8] = {};
  if (text.size() > from) std::memcpy(bytes, text.data() + from, std::min<std::size_t>(8, text.size() - from));
  std::uint64_t value = 0;
  for (const unsigned char b : bytes) value = (value << 8) | b;
  return value;
}

}  // namespace

void ListOrder::add(const models::TournamentRow& row) {
  const std::string_view time = list_time(row);
  keys_.push_back({{big_endian(time, 0), big_endian(time, 8)}, static_cast<std::uint32_t>(keys_.size()),
                   row.status != models::kStatusLive});
}

std::vector<std::uint32_t> ListOrder::apply(std::vector<models::TournamentRow>& rows) {
  std::stable_sort(keys_.begin(), keys_.end(), [&](const Key& a, const Key& b) {
    if (a.not_live != b.not_live) return b.not_live;
    if (a.head[0] != b.head[0]) return a.head[0] > b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] > b.head[1];
    return list_time(rows[a.index]) > list_time(rows[b.index]);
  });
  std::vector<std::uint32_t> read_places(keys_.size());
  for (std::size_t i = 0; i < keys_.size(); ++i) read_places[i] = keys_[i].index;
  keys_.clear();
  // Apply the order in place, one cycle of the permutation at a time, so the
  // rows are never held twice.
  std::vector<std::uint32_t> source = read_places;
  for (std::size_t start = 0; start < rows.size(); ++start) {
    if (source[start] == start) continue;
    models::TournamentRow held = std::move(rows[start]);
    std::size_t at = start;
    while (source[at] != start) {
      const std::size_t from = source[at];
      // The rows of a cycle lie anywhere in several megabytes, so each would
      // wait for memory: the one two steps ahead is asked for now.
      const auto* bytes = reinterpret_cast<const char*>(&rows[source[source[from]]]);
      for (std::size_t offset = 0; offset < sizeof(models::TournamentRow); offset += 64) {
        __builtin_prefetch(bytes + offset, 1);
      }
      rows[at] = std::move(rows[from]);
      source[at] = static_cast<std::uint32_t>(at);
      at = from;
    }
    rows[at] = std::move(held);
    source[at] = static_cast<std::uint32_t>(at);
  }
  return read_places;
}

}  // namespace chiplore::db
