/*
 * Pins the exact text the JSON writer gives for numbers, strings and composite values. Numbers are
 * held against a table of literals and against reference_number, a slow second statement of the
 * same rule, over several hundred thousand generated doubles. Numbers and strings can each be
 * appended to a string or written into a raw buffer, and both ways must give identical text. The
 * last tests cover records, lists, maps and nulls, and a parsed value written back.
 */
#include "chiplore/json.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace json = chiplore::json;

namespace {

struct Leg {
  std::uint32_t id = 0;
  std::optional<double> amount;
};

void write_json(json::Writer& w, const Leg& leg) {
  w.object([&] { w.field("id", leg.id).field("amount", leg.amount); });
}

std::string number(double d) {
  std::string out;
  json::append_number(out, d);
  return out;
}

// The layout rule spelt out the slow way: the shortest round-trip digits
// from the scientific form, placed by their exponent.
std::string reference_number(double value) {
  if (!std::isfinite(value)) return "null";
  // The sign bit is tested rather than `value < 0`, because negative zero must keep its minus.
  std::string out = std::signbit(value) ? "-" : "";
  if (value == 0) return out + "0.0";
  char buf[64];
  // Without a precision, to_chars gives the fewest digits that read back as the same double. The
  // sign is already in `out`, hence fabs.
  const auto end = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific).ptr;
  const std::string sci(buf, end);
  const std::size_t e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at)) {
    if (c != '.') digits += c;
  }
  // The exponent text carries a sign and may be padded, as in "-06"; going through an integer
  // drops both.
  const int exponent = std::stoi(sci.substr(e_at + 1));
  // Exponents from -5 to 15 are written plainly: 1e-5 becomes 0.00001 and 1e15 gets all its zeros,
  // while 1e16 becomes 1e+16.
  if (exponent < -5 || exponent > 15) {
    out += digits.substr(0, 1);
    // The 1 is a start position, not a length: everything after the first digit is appended.
    // Digits "25" with exponent -6 give 2.5e-6.
    if (digits.size() > 1) out.append(".").append(digits, 1);
    return out + (exponent < 0 ? "e-" : "e+") + std::to_string(std::abs(exponent));
  }
  // 0.00125 has digits "125" and exponent -3, so two zeros go between the point and the digits.
  if (exponent < 0) return out + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  // The number of digits before the point. 110 has digits "11" and exponent 2, so whole is 3: one
  // zero is filled in and ".0" added. 12.5 has digits "125" and whole 2, so the point falls inside
  // them.
  const auto whole = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0') + ".0";
  return out + digits.substr(0, whole) + "." + digits.substr(whole);
}

}  // namespace

TEST(JsonWriter, NumbersAreShortestWithFixedLayout) {
  const std::pair<double, const char*> cases[] = {
      {110, "110.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {12.5, "12.5"},
      {-3.25, "-3.25"},
      {0.1, "0.1"},
      {0.00125, "0.00125"},
      {0.00001, "0.00001"},           // lowest plain exponent
      {0.0000025, "2.5e-6"},
      {2.5e-7, "2.5e-7"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e+16"},
      {1.5e300, "1.5e+300"},
      {123456.789, "123456.789"},
      {1.0 / 3.0, "0.3333333333333333"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(number(value), text) << text;
}

// The fast paths (whole numbers, the raw-buffer writer) must give the very
// text of the rule for any double: the dashboard's answer is compared byte
// for byte by its readers' caches.
TEST(JsonWriter, NumbersMatchTheLayoutRuleEverywhere) {
  // The fixed seed makes each run test the same values, so a failure can be repeated.
  std::mt19937_64 rng(7);
  std::vector<double> values;
  for (int i = 0; i < 100'000; ++i) {
    // Random bits read as a double reach very small and very large values, and also NaN and
    // infinity, for which "null" is expected.
    const std::uint64_t bits = rng();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    values.push_back(any);                                                             // every exponent
    values.push_back(static_cast<double>(rng() % 100'000'000) / 100.0);                // cents
    values.push_back(static_cast<double>(rng() % 10'000) / 100.0 / 0.92 * 0.77);       // a converted amount
    values.push_back(static_cast<double>(rng() >> (rng() % 64)));                      // whole numbers of any size
    const double tenths[] = {10, 1000, 10000, 100000};
    values.push_back(static_cast<double>(rng() % 100'000'000'000'000ull) / tenths[rng() % 4]);  // few decimals
    values.push_back(std::nextafter(static_cast<double>(rng() % 1'000'000) / 100.0, 0.0));    // one step off
  }
  // The step is a power of two, so the additions are exact and the loop crosses the edge in 32
  // even steps.
  for (double v = 9'999'999'999.0; v < 10'000'000'001.0; v += 0.0625) values.push_back(v);  // the edge at 1e10
  for (double v : {0.1 + 0.2, 1e-4, 1.0001, 0.0001, 0.00015, 99999.9999, 9999999999.9999, 0.95, 1.005}) {
    values.push_back(v);
  }
  // Each edge is tried with its nearest neighbours below and above, and with both signs.
  // 9007199254740993 has no double of its own and rounds to 9007199254740992, the first entry.
  for (double edge : {9007199254740992.0, 9007199254740991.0, 9007199254740993.0, 4503599627370497.0, 1e15, 1e16,
                      9999999999999998.0, 1e-5, 9.99999e-6, 0.5, 1e21, 18446744073709551616.0}) {
    for (double v : {edge, std::nextafter(edge, 0.0), std::nextafter(edge, 1e300)}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  for (double v : values) {
    const std::string expected = reference_number(v);
    ASSERT_EQ(number(v), expected);
    // The raw-buffer writer returns the end of what it wrote; the text is taken from that pointer,
    // not from a terminating zero.
    char buf[json::kMaxNumberChars];
    ASSERT_EQ(std::string(buf, json::write_number(buf, v)), expected);
  }
}

TEST(JsonWriter, StringsEscapeOnlyWhatJsonNeeds) {
  // The slash and the byte 7F stay as they are. 7F stands in an ordinary literal because a raw one
  // would not interpret the escape.
  EXPECT_EQ(json::to_text(std::string("a\"b\\c\td\x01/\x7f")), R"("a\"b\\c\td\u0001/)" "\x7f\"");
  EXPECT_EQ(json::to_text(std::string("\b\f\n\r\x1f")), R"("\b\f\n\r\u001f")");
  EXPECT_EQ(json::to_text(std::string("Jos\xC3\xA9 \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD")),
            "\"Jos\xC3\xA9 \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\"");
  // Ill-formed bytes never reach the text: it must read back.
  EXPECT_EQ(json::to_text(std::string("caf\xE9")), "\"caf\xEF\xBF\xBD\"");

  // The raw-buffer writer gives the same text within the room it asks for.
  for (const std::string text : {"plain", "", "a\"b\\c\td\x01/\x7f", "\x01\x02\x03", "caf\xE9", "\xFF\xFE",
                                 "Jos\xC3\xA9"}) {
    // Room is asked for by the unescaped byte count. The three control bytes show why it must be
    // generous: six characters each plus two quotes make 20.
    std::string buf(json::max_string_chars(text.size()), '?');
    char* end = json::write_string(buf.data(), text);
    EXPECT_EQ(std::string(buf.data(), end), json::to_text(text)) << text;
  }
}

// Texts are checked eight bytes at a time: a byte that needs escaping is
// found wherever it stands in a word or in the tail.
TEST(JsonWriter, EveryByteThatNeedsEscapingIsFoundAtAnyPosition) {
  // Space, 7F and the two-byte letter are here to prove the opposite, that they pass unchanged.
  // The zero byte needs the counted constructor, since a plain "\0" literal would give an empty
  // string.
  const std::pair<std::string, std::string> specials[] = {
      {"\"", "\\\""}, {"\\", "\\\\"}, {"\x01", "\\u0001"}, {"\x1f", "\\u001f"}, {"\n", "\\n"},
      {std::string(1, '\0'), "\\u0000"}, {"\x7f", "\x7f"}, {" ", " "}, {"\xc3\xa9", "\xc3\xa9"},
      {"\xff", "\xef\xbf\xbd"},
  };
  // Shorter than a word, exactly one word, one byte over, two words, and two words with a tail of
  // seven.
  for (std::size_t length : {1u, 7u, 8u, 9u, 16u, 23u}) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const auto& [raw, escaped] : specials) {
        // The special replaces one filler character, so a two-byte one makes the text a byte
        // longer than `length`; at position 7 it straddles two words.
        const std::string before(at, 'a');
        const std::string after(length - at - 1, 'b');
        const std::string text = fmt::format("{}{}{}", before, raw, after);
        const std::string expected = fmt::format("\"{}{}{}\"", before, escaped, after);
        ASSERT_EQ(json::to_text(text), expected) << at << " of " << length;
        std::string buf(json::max_string_chars(text.size()), '?');
        ASSERT_EQ(std::string(buf.data(), json::write_string(buf.data(), text)), expected) << at << " of " << length;
      }
    }
  }
}

TEST(JsonWriter, CompactRecordsListsAndAbsentValues) {
  json::Writer w;
  w.object([&] {
    // An absent value is written as null, not left out. Whole doubles keep ".0" where integers
    // have none, pairs become two-element arrays, and the map comes out in key order.
    w.field("name", std::optional<std::string>{})
        .field("count", std::uint32_t{4294967295u})
        .field("delta", std::int64_t{-7})
        .field("live", true)
        .field("legs", std::vector<Leg>{{1, 3.0}, {2, std::nullopt}})
        .field("pairs", std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 7}, {2, 3}})
        .field("none", std::vector<int>{})
        .field("map", std::map<std::string, int>{{"b", 2}, {"a", 1}})
        .field("raw", std::nullopt);
  });
  EXPECT_EQ(w.text(),
            R"({"name":null,"count":4294967295,"delta":-7,"live":true,)"
            R"("legs":[{"id":1,"amount":3.0},{"id":2,"amount":null}],)"
            R"("pairs":[[1,7],[2,3]],"none":[],"map":{"a":1,"b":2},"raw":null})");
}

TEST(JsonWriter, ParsedValueWritesBackCompact) {
  // Numbers keep their kind but not their spelling: 1 stays an integer, while 2.50 is written as
  // 2.5.
  auto v = json::parse(" { \"a\" : [1, -2, 2.50, \"x\", null, true, {}] } ");
  ASSERT_TRUE(v) << v.error().message();
  EXPECT_EQ(json::to_text(*v), R"({"a":[1,-2,2.5,"x",null,true,{}]})");
}
