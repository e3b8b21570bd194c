/*
 * Exercises reading JSON into typed records, from syntax errors up to the wording of each refusal.
 * Two record types, one nested in the other, describe their fields through a RecordReader and
 * write themselves through a Writer, which lets the tests go from record to text and back. Error
 * messages are compared whole, including line and column, so a change in wording or in the order
 * of checks shows up here.
 */
#include "chiplore/json.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace json = chiplore::json;
using chiplore::Result;

namespace {

struct Part {
  std::uint32_t id = 0;
  std::optional<double> amount;
  bool operator==(const Part&) const = default;
};

// The order of these calls matters twice: it gives each field its place in the array form, and it
// decides which missing field is named first.
Result<void> read_json(const json::Value& v, Part& p) {
  return json::RecordReader("Part").required("id", p.id).optional("amount", p.amount).read(v);
}

void write_json(json::Writer& w, const Part& p) {
  w.object([&] { w.field("id", p.id).field("amount", p.amount); });
}

struct Sample {
  std::optional<std::string> name;
  std::uint32_t count = 0;
  bool live = false;
  std::vector<Part> parts;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  std::string zone = "UTC";
  bool operator==(const Sample&) const = default;
};

Result<void> read_json(const json::Value& v, Sample& s) {
  return json::RecordReader("Sample")
      .optional("name", s.name)
      .required("count", s.count)
      .required("live", s.live)
      .required("parts", s.parts)
      .required("pairs", s.pairs)
      .defaulted("zone", s.zone)
      .read(v);
}

void write_json(json::Writer& w, const Sample& s) {
  w.object([&] {
    w.field("name", s.name)
        .field("count", s.count)
        .field("live", s.live)
        .field("parts", s.parts)
        .field("pairs", s.pairs)
        .field("zone", s.zone);
  });
}

// A text that is accepted gives "(read)", so a refusal that no longer happens fails the comparison
// instead of reaching for an error that is not there.
std::string error_of(std::string_view text) {
  auto r = json::from_text<Sample>(text);
  return r ? std::string("(read)") : r.error().message();
}

}  // namespace

TEST(JsonReader, RoundTripAndArrayForm) {
  Sample s;
  // Mixes a two-byte letter, quotes, a backslash, a tab and a bare control byte, so that escaping
  // has to be undone exactly on the way back.
  s.name = "Jos\xC3\xA9 \"q\" \\ \t\x01";
  s.count = 4294967295u;
  s.live = true;
  s.parts = {{1, 2.5}, {2, std::nullopt}};
  s.pairs = {{1, 7}, {2, 3}};
  s.zone = "Europe/Berlin";
  const std::string text = json::to_text(s);
  auto back = json::from_text<Sample>(text);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, s);
  EXPECT_EQ(json::to_text(*back), text);

  // A record may also come as an array of its fields in declared order. Both forms can be mixed:
  // the first part is an array, the second an object, and its whole number 5 reads as the double
  // 5.0.
  auto array = json::from_text<Sample>(R"([null,3,false,[[1,null],{"id":2,"amount":5}],[[1,2]],"X"])");
  ASSERT_TRUE(array) << array.error().message();
  EXPECT_EQ(array->count, 3u);
  EXPECT_EQ(array->parts, (std::vector<Part>{{1, std::nullopt}, {2, 5.0}}));
  EXPECT_EQ(array->zone, "X");
}

TEST(JsonReader, AbsenceUnknownKeysAndDefaults) {
  // Unknown keys are skipped even when repeated, and keys are case-sensitive: "Live" is just
  // another unknown key, so the false under "live" stands. A null gives an absent optional.
  auto r = json::from_text<Sample>(
      " {\"extra\":1,\"count\":2,\"extra\":{\"deep\":[1]},\"Live\":true,\"live\":false,"
      "\"parts\":[],\"pairs\":[],\"name\":null}\n");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_FALSE(r->name.has_value());
  EXPECT_EQ(r->zone, "UTC");  // absent: keeps its default
}

TEST(JsonReader, RefusalsNameTheFirstProblem) {
  // Columns count from 1 and start again after a line feed. A missing field is reported at the
  // closing brace, hence column 2 for `{}`. A refused number is reported one past its last digit:
  // in `{"count":-1}` it fills columns 10 and 11, and the message says 12. The array form needs
  // six elements, although "zone" has a default in the object form.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"live":true})", "missing field `count` at line 1 column 13"},
      {R"({})", "missing field `count` at line 1 column 2"},
      {R"({"count":1,"live":true,"parts":[],"pairs":[],"count":2})", "duplicate field `count` at line 1 column 52"},
      {R"({"name":null,"name":"a"})", "duplicate field `name` at line 1 column 19"},
      {R"({"count":null})", "invalid type: null, expected u32 at line 1 column 13"},
      {R"({"count":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 20"},
      {R"({"count":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 12"},
      {R"({"count":1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 13"},
      {R"({"count":"1"})", "invalid type: string \"1\", expected u32 at line 1 column 12"},
      {R"({"count":1,"live":true,"parts":null})", "invalid type: null, expected a sequence at line 1 column 35"},
      {R"({"count":1,"live":true,"parts":[],"pairs":[],"zone":null})",
       "invalid type: null, expected a string at line 1 column 56"},
      {R"({"count":1,"live":1})", "invalid type: integer `1`, expected a boolean at line 1 column 20"},
      {R"({"count":1,"live":true,"parts":[{"amount":1}]})", "missing field `id` at line 1 column 44"},
      {R"({"count":1,"live":true,"parts":[],"pairs":[[1]]})", "invalid length 1, expected a tuple of size 2 at line 1 column 46"},
      {R"({"count":1,"live":true,"parts":[],"pairs":[[1,2,3]]})", "trailing characters at line 1 column 50"},
      {R"([null,1,true,[],[]])", "invalid length 5, expected struct Sample with 6 elements at line 1 column 19"},
      {R"([null,1,true,[],[],"z",7])", "trailing characters at line 1 column 25"},
      {R"("text")", "invalid type: string \"text\", expected struct Sample at line 1 column 6"},
      {R"({"count":1,"live":true,"parts":[],"pairs":[]} x)", "trailing characters at line 1 column 47"},
      {"{\"count\":1,\n\"live\":true}", "missing field `parts` at line 2 column 12"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(error_of(text), message) << text;
}

TEST(JsonReader, SyntaxErrorsAndHostileInput) {
  // Besides broken syntax, this includes a byte-order mark before the object, a byte that is not
  // UTF-8 and 1e400, which is too large for a double.
  for (const char* text : {"", "   ", "{", "{\"count\":}", "[1,]", "{\"a\" 1}", "\"\\x\"", "\xEF\xBB\xBF{}", "nul",
                           "\"caf\xE9\"", "1e400"}) {
    auto r = json::parse(text);
    ASSERT_FALSE(r) << text;
    EXPECT_NE(r.error().message().find(" at line "), std::string::npos) << r.error().message();
  }
  // The brackets are never closed, so the depth limit has to stop the parser before it reaches the
  // end of the text.
  std::string deep(100000, '[');
  auto r = json::parse(deep);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message().find("recursion limit exceeded"), std::string::npos);
  // Builds text nested exactly `levels` deep, arrays and objects by turns, with the final "[]" as
  // the innermost level. For 3 it gives `[{"k":[]}]`; the second loop runs backwards so that each
  // closer matches its opener.
  const auto nested = [](std::size_t levels) {
    std::string text;
    for (std::size_t i = 1; i < levels; ++i) text += i % 2 ? "[" : "{\"k\":";
    text += "[]";
    for (std::size_t i = levels - 1; i >= 1; --i) text += i % 2 ? "]" : "}";
    return text;
  };
  // The boundary from both sides: 127 levels parse, 128 do not.
  EXPECT_TRUE(json::parse(nested(127)));
  auto at_limit = json::parse(nested(128));
  ASSERT_FALSE(at_limit);
  EXPECT_NE(at_limit.error().message().find("recursion limit exceeded"), std::string::npos);
}

TEST(JsonReader, NumbersReadIntoTheirTypes) {
  // The last two items are the largest unsigned and the largest signed 64-bit integers.
  auto v = json::parse("[5, -5, 2.5e1, 18446744073709551615, 9223372036854775807]");
  ASSERT_TRUE(v);
  const auto& items = v->items();
  double d = 0;
  ASSERT_TRUE(json::read(items[0], d));
  EXPECT_EQ(d, 5.0);
  std::int64_t i = 0;
  ASSERT_TRUE(json::read(items[1], i));
  EXPECT_EQ(i, -5);
  // One item, two outcomes: it does not fit a signed integer and is refused here, but reads
  // exactly into the unsigned one below.
  EXPECT_FALSE(json::read(items[3], i));
  ASSERT_TRUE(json::read(items[4], i));
  std::uint64_t u = 0;
  ASSERT_TRUE(json::read(items[3], u));
  EXPECT_EQ(u, 18446744073709551615u);
  EXPECT_FALSE(json::read(items[1], u));
  ASSERT_TRUE(json::read(items[2], d));
  EXPECT_EQ(d, 25.0);
}
