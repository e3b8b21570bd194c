// A parsed JSON document that keeps what the reader of a record must see:
// members in text order (a key given twice stays twice), the raw text of
// floating-point numbers, and the place in the text where each value ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chiplore/error.hpp"

namespace chiplore::json {

// Line (from 1) and column (bytes read on that line) where reading stopped.
struct Position {
  std::size_t line = 1;
  std::size_t column = 0;
};

enum class Kind { null, boolean, integer, unsigned_integer, floating, string, array, object };

struct Member;

class Value {
 public:
  Kind kind() const noexcept { return kind_; }
  bool is_null() const noexcept { return kind_ == Kind::null; }
  bool is_number() const noexcept {
    return kind_ == Kind::integer || kind_ == Kind::unsigned_integer || kind_ == Kind::floating;
  }

  bool as_bool() const noexcept { return bool_; }
  // Kind::integer holds negative numbers, Kind::unsigned_integer the others.
  std::int64_t as_int() const noexcept { return int_; }
  std::uint64_t as_unsigned() const noexcept { return uint_; }
  // Any number as a double.
  double as_double() const noexcept;
  // The text of a string; for a floating-point number, the number as written.
  const std::string& as_string() const noexcept { return text_; }

  const std::vector<Value>& items() const noexcept { return items_; }
  const std::vector<Member>& members() const noexcept { return members_; }
  // First member with exactly this key, or nullptr.
  const Value* find(std::string_view key) const noexcept;

  Position position() const noexcept { return position_; }

 private:
  friend class DocumentBuilder;
  Kind kind_ = Kind::null;
  bool bool_ = false;
  std::int64_t int_ = 0;
  std::uint64_t uint_ = 0;
  double double_ = 0;
  std::string text_;
  std::vector<Value> items_;
  std::vector<Member> members_;
  Position position_;
};

struct Member {
  std::string key;
  Position key_position;
  Value value;
};

inline const Value* Value::find(std::string_view key) const noexcept {
  for (const Member& m : members_) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

// Parses one JSON value; white space around it is allowed, anything else
// after it fails with "trailing characters". Arrays and objects nested 128
// levels deep (the document itself counted) fail with "recursion limit
// exceeded", so hostile input cannot exhaust the stack.
Result<Value> parse(std::string_view text);

// Error helpers in the reader's style: the message followed by
// " at line {line} column {column}".
Error error_at(Position where, std::string_view message);
// "invalid type: {what the value is}, expected {expected}"
Error invalid_type(const Value& value, std::string_view expected);
// "invalid value: {what the value is}, expected {expected}"
Error invalid_value(const Value& value, std::string_view expected);
// "invalid length {count}, expected {what}" at the end of the array.
Error invalid_length(const Value& array, std::size_t count, std::string_view what);
// How an error names a value: null, boolean `true`, integer `5`,
// floating point `1.5`, string "x", sequence, map.
std::string describe(const Value& value);

}  // namespace chiplore::json
