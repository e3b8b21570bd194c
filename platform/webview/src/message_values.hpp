// Small readers of the page's JSON values, shared by the message parser and
// the host commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "chiplore/json_value.hpp"

namespace chiplore::webview {

inline const json::Value* member(const json::Value& obj, std::string_view key) {
  return obj.kind() == json::Kind::object ? obj.find(key) : nullptr;
}

// A positive whole number that a page-side id can be.
inline std::optional<std::uint64_t> id_value(const json::Value* v) {
  if (v == nullptr) return std::nullopt;
  if (v->kind() == json::Kind::unsigned_integer && v->as_unsigned() > 0) return v->as_unsigned();
  return std::nullopt;
}

}  // namespace chiplore::webview
