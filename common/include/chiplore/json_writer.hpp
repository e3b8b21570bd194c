// A small JSON writer whose output is stable byte for byte: compact, keys in
// the order they are written, strings escaped minimally, doubles in their
// shortest round-trip form with a whole value keeping ".0".
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "chiplore/json_value.hpp"

namespace chiplore::json {

// Appends a JSON string: only ", \ and characters below U+0020 are escaped
// (\b \t \n \f \r, else \u00xx); ill-formed UTF-8 becomes U+FFFD.
void append_string(std::string& out, std::string_view text);
// Appends a double: null when not finite; plain notation when the first
// significant digit's exponent lies in -5..15 (10.0, 0.00125), else
// exponent notation (1e+16, 2.5e-7).
void append_number(std::string& out, double value);

// The same texts written at `out`, for writers that size their buffer once
// for a whole record. Each gives the end of what it wrote.
// Room that write_string needs for a text of `bytes` bytes, quotes included
// (an escaped byte takes at most six).
constexpr std::size_t max_string_chars(std::size_t bytes) noexcept { return 6 * bytes + 2; }
char* write_string(char* out, std::string_view text);
// Room that write_number needs.
inline constexpr std::size_t kMaxNumberChars = 32;
char* write_number(char* out, double value) noexcept;

class Writer;

template <class T>
concept WritableRecord = requires(Writer& w, const T& t) { write_json(w, t); };

class Writer {
 public:
  Writer() { out_.reserve(128); }
  // Room for a document of about this many bytes, so a large one is not copied as it grows.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

  Writer& null();
  Writer& boolean(bool value);
  Writer& integer(std::int64_t value);
  Writer& unsigned_integer(std::uint64_t value);
  Writer& number(double value);
  Writer& string(std::string_view value);
  // Text that is already JSON, inserted as one value.
  Writer& raw(std::string_view json_text);
  Writer& value(const Value& value);

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view name);

  // Writes any supported value: bool, integers, floating point, texts,
  // std::optional (null when empty), std::vector, std::pair (a two-element
  // array), std::map with text keys, json::Value, and records that have a
  // `void write_json(json::Writer&, const T&)` found by argument lookup.
  template <class T>
  Writer& value(const T& v);

  template <class T>
  Writer& field(std::string_view name, const T& v) {
    key(name);
    return value(v);
  }

  // begin_object(), body(), end_object().
  template <class F>
  Writer& object(F&& body) {
    begin_object();
    std::forward<F>(body)();
    return end_object();
  }

  const std::string& text() const& noexcept { return out_; }
  std::string take() && noexcept { return std::move(out_); }

 private:
  void separate();

  std::string out_;
  std::vector<bool> first_;  // per open container: no element written yet
  bool after_key_ = false;
};

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
struct is_pair : std::false_type {};
template <class A, class B>
struct is_pair<std::pair<A, B>> : std::true_type {};
template <class T>
struct is_text_map : std::false_type {};
template <class T, class C, class A>
struct is_text_map<std::map<std::string, T, C, A>> : std::true_type {};
}  // namespace detail

template <class T>
Writer& Writer::value(const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    return boolean(v);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return integer(static_cast<std::int64_t>(v));
  } else if constexpr (std::is_integral_v<T>) {
    return unsigned_integer(static_cast<std::uint64_t>(v));
  } else if constexpr (std::is_floating_point_v<T>) {
    return number(static_cast<double>(v));
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return string(std::string_view(v));
  } else if constexpr (std::is_same_v<T, std::nullopt_t> || std::is_same_v<T, std::nullptr_t>) {
    return null();
  } else if constexpr (detail::is_optional<T>::value) {
    if (!v.has_value()) return null();
    return value(*v);
  } else if constexpr (detail::is_vector<T>::value) {
    begin_array();
    for (const auto& item : v) value(item);
    return end_array();
  } else if constexpr (detail::is_pair<T>::value) {
    begin_array();
    value(v.first);
    value(v.second);
    return end_array();
  } else if constexpr (detail::is_text_map<T>::value) {
    begin_object();
    for (const auto& [k, item] : v) field(k, item);
    return end_object();
  } else {
    static_assert(WritableRecord<T>, "no write_json(json::Writer&, const T&) for this type");
    write_json(*this, v);
    return *this;
  }
}

// The compact JSON text of one value.
template <class T>
std::string to_text(const T& v) {
  Writer w;
  w.value(v);
  return std::move(w).take();
}

}  // namespace chiplore::json
