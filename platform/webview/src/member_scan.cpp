// Reading a large answer's text without parsing it: whether it can travel
// to the web process as it is, and where one of its top-level members lies.
#include <cstring>
#include <string>

#include "chiplore/utf8.hpp"
#include "webview/bridge.hpp"

namespace chiplore::webview {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skip_space(std::string_view t, std::size_t i) {
  while (i < t.size() && is_space(t[i])) ++i;
  return i;
}

// From the opening quote at `i` to one past the closing one; npos when cut.
std::size_t skip_string(std::string_view t, std::size_t i) {
  const char* const data = t.data();
  std::size_t at = i + 1;
  for (;;) {
    const void* q = at < t.size() ? std::memchr(data + at, '"', t.size() - at) : nullptr;
    if (q == nullptr) return std::string_view::npos;
    const std::size_t quote = static_cast<std::size_t>(static_cast<const char*>(q) - data);
    std::size_t slashes = 0;
    while (quote - slashes > i + 1 && data[quote - slashes - 1] == '\\') ++slashes;
    if (slashes % 2 == 0) return quote + 1;
    at = quote + 1;
  }
}

// From a value's first byte to one past its last; npos when it is not well
// formed as far as brackets and strings go (numbers and words are not read).
std::size_t skip_value(std::string_view t, std::size_t i) {
  if (i >= t.size()) return std::string_view::npos;
  const char first = t[i];
  if (first == '"') return skip_string(t, i);
  if (first != '{' && first != '[') {
    while (i < t.size() && t[i] != ',' && t[i] != '}' && t[i] != ']' && !is_space(t[i])) ++i;
    return i;
  }
  std::string closers;  // what each open bracket waits for
  while (i < t.size()) {
    const char c = t[i];
    if (c == '"') {
      i = skip_string(t, i);
      if (i == std::string_view::npos) return i;
      continue;
    }
    if (c == '{') closers.push_back('}');
    else if (c == '[') closers.push_back(']');
    else if (c == '}' || c == ']') {
      if (closers.empty() || closers.back() != c) return std::string_view::npos;
      closers.pop_back();
      if (closers.empty()) return i + 1;
    }
    ++i;
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<DeferredMember> find_top_level_member(std::string_view json, std::string_view name) {
  std::size_t i = skip_space(json, 0);
  if (i >= json.size() || json[i] != '{') return std::nullopt;
  i = skip_space(json, i + 1);
  if (i < json.size() && json[i] == '}') return std::nullopt;
  while (i < json.size()) {
    if (json[i] != '"') return std::nullopt;
    const std::size_t key_end = skip_string(json, i);
    if (key_end == std::string_view::npos) return std::nullopt;
    const std::string_view key = json.substr(i + 1, key_end - i - 2);
    i = skip_space(json, key_end);
    if (i >= json.size() || json[i] != ':') return std::nullopt;
    const std::size_t begin = skip_space(json, i + 1);
    const std::size_t end = skip_value(json, begin);
    if (end == std::string_view::npos || end == begin) return std::nullopt;
    if (key == name) return DeferredMember{std::string(name), begin, end};
    // A comma goes on to the next member; the object's end or anything else finds nothing.
    i = skip_space(json, end);
    if (i >= json.size() || json[i] != ',') return std::nullopt;
    i = skip_space(json, i + 1);
  }
  return std::nullopt;
}

bool is_nul_free_utf8(std::string_view text) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    // Eight ASCII bytes, none of them zero, in one step.
    if (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, sizeof w);
      if (((w | ((w - kOnes) & ~w)) & kHighs) == 0) {
        p += 8;
        continue;
      }
    }
    const auto byte = static_cast<unsigned char>(*p);
    if (byte == 0) return false;
    if (byte < 0x80) {
      ++p;
      continue;
    }
    // A run of non-ASCII bytes ends where an ASCII byte starts, and no
    // sequence spans an ASCII byte: each run can be checked on its own.
    const char* run_end = p + 1;
    while (run_end < end && static_cast<unsigned char>(*run_end) >= 0x80) ++run_end;
    if (!utf8::is_valid(std::string_view(p, static_cast<std::size_t>(run_end - p)))) return false;
    p = run_end;
  }
  return true;
}

}  // namespace chiplore::webview
