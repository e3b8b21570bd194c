// Reads the columns of one result row into record fields, keeping the first
// column that does not read as its type as the row's error.
#pragma once

#include <optional>
#include <utility>

#include "chiplore/error.hpp"
#include "db/sqlite.hpp"

namespace chiplore::db {

class RowReader {
 public:
  explicit RowReader(const Statement& stmt) : stmt_(stmt) {}

  template <ColumnValue T>
  RowReader& operator()(int index, T& out) {
    if (error_) return *this;
    auto value = stmt_.column<T>(index);
    if (value) {
      out = std::move(*value);
    } else {
      error_ = std::move(value.error());
    }
    return *this;
  }

  bool ok() const noexcept { return !error_.has_value(); }
  Error take_error() { return std::move(*error_); }

 private:
  const Statement& stmt_;
  std::optional<Error> error_;
};

}  // namespace chiplore::db
