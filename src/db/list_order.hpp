// The order of the tournament list: "Live" entries first, then by
// COALESCE(end_time, last_played_at, start_time, '') descending, compared
// byte for byte as SQLite compares text; entries of equal keys keep the
// order they were read in.
//
//   ListOrder order;
//   for each row read: rows.push_back(row); order.add(rows.back());
//   std::vector<std::uint32_t> read_places = order.apply(rows);
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "models/tournament_row.hpp"

namespace chiplore::db {

// Sorting here rather than in SQL spares SQLite's sorter from carrying every
// column of every row, which costs more than the whole read.
class ListOrder {
 public:
  void reserve(std::size_t rows) { keys_.reserve(rows); }

  // Notes the key of the next row read. Taken as the row is read, while its
  // texts are still in the cache: in a list of tens of thousands they would
  // each wait for memory later.
  void add(const models::TournamentRow& row);

  // Moves `rows`, the rows added in the order added, into list order, and
  // gives for each row in its new place its place as read.
  std::vector<std::uint32_t> apply(std::vector<models::TournamentRow>& rows);

 private:
  struct Key {
    // The first 16 bytes of the time (a date and the hour and minute), zero
    // padded, as two numbers that compare as the bytes do: most comparisons
    // end there, and only equal heads compare the whole texts.
    std::uint64_t head[2];
    std::uint32_t index;  // the row's place as read
    bool not_live;
  };
  std::vector<Key> keys_;
};

}  // namespace chiplore::db
