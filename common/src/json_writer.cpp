#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "chiplore/json_writer.hpp"
#include "chiplore/utf8.hpp"

namespace chiplore::json {
namespace {

void append_escaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text, run, text.size() - run);
  out += '"';
}

// Bytes that go out as they are: printable ASCII other than " and \.
constexpr auto kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

bool is_plain(std::string_view text) noexcept {
  for (const char c : text) {
    if (!kPlain[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

// True when no byte of the word is below 0x20, above 0x7F, " or \: the
// usual bit tricks for "has a zero byte" and "has a byte below n", which can
// only err towards false (and then the bytes are looked at one by one).
bool plain_word(std::uint64_t word) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHigh;
  return ((word & kHigh) | below_space | has_zero(word ^ (kOnes * '"')) | has_zero(word ^ (kOnes * '\\'))) == 0;
}

bool plain_text(std::string_view text) noexcept {
  std::uint64_t word = 0x6161616161616161ull;  // "aaaaaaaa": a short text is padded with plain bytes
  if (text.size() < 8) {
    if (!text.empty()) std::memcpy(&word, text.data(), text.size());
    return plain_word(word);
  }
  // Whole words, the last one overlapping the one before where the length
  // is not a multiple of eight.
  for (std::size_t i = 0;; i += 8) {
    const std::size_t at = std::min(i, text.size() - 8);
    std::memcpy(&word, text.data() + at, sizeof word);
    if (!plain_word(word)) return is_plain(text.substr(at));
    if (at == text.size() - 8) return true;
  }
}

}  // namespace

void append_string(std::string& out, std::string_view text) {
  if (plain_text(text)) {
    out += '"';
    out += text;
    out += '"';
  } else if (utf8::is_valid(text)) {
    append_escaped(out, text);
  } else {
    append_escaped(out, utf8::to_valid(text));
  }
}

char* write_string(char* out, std::string_view text) {
  if (plain_text(text)) {
    *out++ = '"';
    std::memcpy(out, text.data(), text.size());
    out += text.size();
    *out++ = '"';
    return out;
  }
  std::string escaped;
  append_string(escaped, text);
  return std::copy(escaped.begin(), escaped.end(), out);
}

char* write_number(char* out, double value) noexcept {
  if (!std::isfinite(value)) return std::copy_n("null", 4, out);
  if (std::signbit(value)) *out++ = '-';
  if (value == 0) return std::copy_n("0.0", 3, out);
  const double magnitude = std::fabs(value);
  // A whole number below 2^53 has no shorter round-trip form than its own
  // digits, and its exponent is at most 15: it is written as they are.
  if (magnitude < 9007199254740992.0 && magnitude == std::floor(magnitude)) {
    out = std::to_chars(out, out + 20, static_cast<std::uint64_t>(magnitude)).ptr;
    return std::copy_n(".0", 2, out);
  }
  // Amounts of money mostly have one to four decimals. Below 1e10 a double's
  // spacing is far finer than 1e-4, so at most one decimal of d places reads
  // back as the value, it is the one the value rounds to, and the fewest
  // places that read back give the shortest form: the same digits as the
  // general path below, found without it.
  if (magnitude < 1e10) {
    static constexpr double kScale[] = {1, 10, 100, 1000, 10000};
    for (int places = 1; places <= 4; ++places) {
      const double scaled = std::nearbyint(magnitude * kScale[places]);
      if (scaled / kScale[places] != magnitude) continue;
      const auto digits = static_cast<std::uint64_t>(scaled);
      const auto unit = static_cast<std::uint64_t>(kScale[places]);
      out = std::to_chars(out, out + 20, digits / unit).ptr;
      *out++ = '.';
      char fraction[8];
      const char* end = std::to_chars(fraction, fraction + sizeof fraction, digits % unit).ptr;
      out = std::fill_n(out, places - (end - fraction), '0');
      return std::copy(static_cast<const char*>(fraction), end, out);
    }
  }
  // Shortest round-trip digits in scientific form, "d.ddde-07", laid out again.
  char sci[32];
  const char* const sci_end = std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific).ptr;
  const char* const e_at = std::find(static_cast<const char*>(sci), sci_end, 'e');
  char digits[24];
  std::size_t count = 0;
  for (const char* p = sci; p != e_at; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  int exponent = 0;
  const char* p = e_at + 1;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  std::from_chars(p, sci_end, exponent);
  if (negative) exponent = -exponent;

  if (exponent >= -5 && exponent <= 15) {
    if (exponent < 0) {
      out = std::copy_n("0.", 2, out);
      out = std::fill_n(out, -exponent - 1, '0');
      return std::copy_n(digits, count, out);
    }
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    if (count <= whole) {
      out = std::copy_n(digits, count, out);
      out = std::fill_n(out, whole - count, '0');
      return std::copy_n(".0", 2, out);
    }
    out = std::copy_n(digits, whole, out);
    *out++ = '.';
    return std::copy_n(digits + whole, count - whole, out);
  }
  *out++ = digits[0];
  if (count > 1) {
    *out++ = '.';
    out = std::copy_n(digits + 1, count - 1, out);
  }
  *out++ = 'e';
  *out++ = exponent < 0 ? '-' : '+';
  return std::to_chars(out, out + 8, exponent < 0 ? -exponent : exponent).ptr;
}

void append_number(std::string& out, double value) {
  char text[kMaxNumberChars];
  out.append(text, write_number(text, value));
}

void Writer::separate() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (first_.empty()) return;
  if (first_.back()) {
    first_.back() = false;
  } else {
    out_ += ',';
  }
}

Writer& Writer::null() {
  separate();
  out_ += "null";
  return *this;
}

Writer& Writer::boolean(bool value) {
  separate();
  out_ += value ? "true" : "false";
  return *this;
}

Writer& Writer::integer(std::int64_t value) {
  separate();
  char digits[24];
  out_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  return *this;
}

Writer& Writer::unsigned_integer(std::uint64_t value) {
  separate();
  char digits[24];
  out_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  return *this;
}

Writer& Writer::number(double value) {
  separate();
  append_number(out_, value);
  return *this;
}

Writer& Writer::string(std::string_view value) {
  separate();
  append_string(out_, value);
  return *this;
}

Writer& Writer::raw(std::string_view json_text) {
  separate();
  out_ += json_text;
  return *this;
}

Writer& Writer::value(const Value& v) {
  switch (v.kind()) {
    case Kind::null: return null();
    case Kind::boolean: return boolean(v.as_bool());
    case Kind::integer: return integer(v.as_int());
    case Kind::unsigned_integer: return unsigned_integer(v.as_unsigned());
    case Kind::floating: return number(v.as_double());
    case Kind::string: return string(v.as_string());
    case Kind::array:
      begin_array();
      for (const Value& item : v.items()) value(item);
      return end_array();
    case Kind::object:
      begin_object();
      for (const Member& m : v.members()) {
        key(m.key);
        value(m.value);
      }
      return end_object();
  }
  return *this;
}

Writer& Writer::begin_object() {
  separate();
  out_ += '{';
  first_.push_back(true);
  return *this;
}

Writer& Writer::end_object() {
  first_.pop_back();
  out_ += '}';
  return *this;
}

Writer& Writer::begin_array() {
  separate();
  out_ += '[';
  first_.push_back(true);
  return *this;
}

Writer& Writer::end_array() {
  first_.pop_back();
  out_ += ']';
  return *this;
}

Writer& Writer::key(std::string_view name) {
  separate();
  append_string(out_, name);
  out_ += ':';
  after_key_ = true;
  return *this;
}

}  // namespace chiplore::json
