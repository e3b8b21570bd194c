// Reading parsed JSON values into typed fields and records.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "chiplore/json_value.hpp"
#include "chiplore/json_writer.hpp"

namespace chiplore::json {

template <class T>
concept ReadableRecord = requires(const Value& v, T& t) {
  { read_json(v, t) } -> std::same_as<Result<void>>;
};

// Reads a value into `out`. Supported: bool ("a boolean"), integers ("u32",
// "i64"...: integral JSON numbers only, out of range is an invalid value),
// double/float (any number), std::string, std::optional (null gives empty),
// std::vector (an array), std::pair (an array of exactly two), std::map with
// text keys (an object), json::Value (a copy), and records that have a
// `Result<void> read_json(const json::Value&, T&)` found by argument lookup.
template <class T>
Result<void> read(const Value& v, T& out);

// The fields of one record, declared in field order, then read from an
// object (members in any order, keys compared exactly, unknown keys skipped,
// a field given twice refused, the first missing required field in field
// order reported) or from an array holding the values in field order.
//
//   return json::RecordReader("EntryResult")
//       .required("entry_number", e.entry_number)
//       .optional("prize_amount", e.prize_amount)
//       .read(value);
//
// The targets are bound by reference and must outlive the reader.
class RecordReader {
 public:
  // `name` is the record's type name, as errors show it ("struct {name}").
  explicit RecordReader(std::string_view name) : name_(name) {}

  // Must be present; null fails unless T is itself a std::optional.
  template <class T>
  RecordReader& required(std::string_view key, T& out) {
    return add(key, Presence::required, &out, &read_erased<T>, nullptr);
  }
  // May be absent or null: both leave it empty.
  template <class T>
  RecordReader& optional(std::string_view key, std::optional<T>& out) {
    return add(key, Presence::optional, &out, &read_erased<std::optional<T>>, &clear_erased<T>);
  }
  // May be absent: `out` then keeps the value it had; null is read by T's
  // rules (so it fails unless T is a std::optional), never replaced by it.
  template <class T>
  RecordReader& defaulted(std::string_view key, T& out) {
    return add(key, Presence::defaulted, &out, &read_erased<T>, nullptr);
  }

  // An array longer than the record fails with the invalid-length error
  // expecting "fewer elements in array", as for records read from a parsed
  // command argument; without this it fails with "trailing characters", as
  // for records read from a text of their own.
  RecordReader& longer_array_is_invalid_length() {
    longer_array_invalid_length_ = true;
    return *this;
  }

  Result<void> read(const Value& v) const;

 private:
  enum class Presence { required, optional, defaulted };
  struct Field {
    std::string_view key;
    Presence presence;
    void* target;
    Result<void> (*read)(const Value&, void*);
    void (*clear)(void*);
  };

  template <class T>
  static Result<void> read_erased(const Value& v, void* target) {
    return json::read(v, *static_cast<T*>(target));
  }
  template <class T>
  static void clear_erased(void* target) {
    static_cast<std::optional<T>*>(target)->reset();
  }

  RecordReader& add(std::string_view key, Presence presence, void* target,
                    Result<void> (*reader)(const Value&, void*), void (*clear)(void*)) {
    fields_.push_back(Field{key, presence, target, reader, clear});
    return *this;
  }

  Result<void> read_object(const Value& v) const;
  Result<void> read_array(const Value& v) const;

  std::string_view name_;
  std::vector<Field> fields_;
  bool longer_array_invalid_length_ = false;
};

// Parses the text and reads it as a T (default-constructed first).
template <class T>
Result<T> from_text(std::string_view text) {
  auto document = parse(text);
  if (!document) return std::unexpected(std::move(document).error());
  T out{};
  if (auto ok = read(*document, out); !ok) return std::unexpected(std::move(ok).error());
  return out;
}

namespace detail {

template <class T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_signed_v<T>) {
    switch (sizeof(T)) {
      case 1: return "i8";
      case 2: return "i16";
      case 4: return "i32";
      default: return "i64";
    }
  } else {
    switch (sizeof(T)) {
      case 1: return "u8";
      case 2: return "u16";
      case 4: return "u32";
      default: return "u64";
    }
  }
}

template <class T>
Result<void> read_integer(const Value& v, T& out) {
  constexpr auto name = integer_name<T>();
  if (v.kind() == Kind::unsigned_integer) {
    if (v.as_unsigned() > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      return std::unexpected(invalid_value(v, name));
    }
    out = static_cast<T>(v.as_unsigned());
    return {};
  }
  if (v.kind() == Kind::integer) {
    if constexpr (std::is_signed_v<T>) {
      if (v.as_int() >= static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
        out = static_cast<T>(v.as_int());
        return {};
      }
    }
    return std::unexpected(invalid_value(v, name));
  }
  return std::unexpected(invalid_type(v, name));
}

inline Error invalid_length(const Value& array, std::size_t count, std::string_view what) {
  return json::invalid_length(array, count, what);
}

}  // namespace detail

template <class T>
Result<void> read(const Value& v, T& out) {
  if constexpr (std::is_same_v<T, bool>) {
    if (v.kind() != Kind::boolean) return std::unexpected(invalid_type(v, "a boolean"));
    out = v.as_bool();
    return {};
  } else if constexpr (std::is_integral_v<T>) {
    return detail::read_integer(v, out);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!v.is_number()) return std::unexpected(invalid_type(v, sizeof(T) == 4 ? "f32" : "f64"));
    out = static_cast<T>(v.as_double());
    return {};
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (v.kind() != Kind::string) return std::unexpected(invalid_type(v, "a string"));
    out = v.as_string();
    return {};
  } else if constexpr (std::is_same_v<T, Value>) {
    out = v;
    return {};
  } else if constexpr (detail::is_optional<T>::value) {
    if (v.is_null()) {
      out.reset();
      return {};
    }
    typename T::value_type inner{};
    if (auto ok = read(v, inner); !ok) return ok;
    out = std::move(inner);
    return {};
  } else if constexpr (detail::is_vector<T>::value) {
    if (v.kind() != Kind::array) return std::unexpected(invalid_type(v, "a sequence"));
    T items;
    items.reserve(v.items().size());
    for (const Value& item : v.items()) {
      typename T::value_type element{};
      if (auto ok = read(item, element); !ok) return ok;
      items.push_back(std::move(element));
    }
    out = std::move(items);
    return {};
  } else if constexpr (detail::is_pair<T>::value) {
    if (v.kind() != Kind::array) return std::unexpected(invalid_type(v, "a tuple of size 2"));
    // Values are read in order, so a bad first value is named before a short pair.
    const auto& items = v.items();
    if (items.empty()) return std::unexpected(detail::invalid_length(v, 0, "a tuple of size 2"));
    if (auto ok = read(items[0], out.first); !ok) return ok;
    if (items.size() < 2) return std::unexpected(detail::invalid_length(v, 1, "a tuple of size 2"));
    if (auto ok = read(items[1], out.second); !ok) return ok;
    if (items.size() > 2) return std::unexpected(error_at(items[2].position(), "trailing characters"));
    return {};
  } else if constexpr (detail::is_text_map<T>::value) {
    if (v.kind() != Kind::object) return std::unexpected(invalid_type(v, "a map"));
    T map;
    for (const Member& m : v.members()) {
      typename T::mapped_type element{};
      if (auto ok = read(m.value, element); !ok) return ok;
      map.insert_or_assign(m.key, std::move(element));
    }
    out = std::move(map);
    return {};
  } else {
    static_assert(ReadableRecord<T>, "no read_json(const json::Value&, T&) for this type");
    return read_json(v, out);
  }
}

}  // namespace chiplore::json
