#include "chiplore/json.hpp"

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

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

TEST(JsonWriter, StringsEscapeOnlyWhatJsonNeeds) {
  EXPECT_EQ(json::to_text(std::string("a\"b\\c\td\x01/\x7f")), R"("a\"b\\c\td\u0001/)" "\x7f\"");
  EXPECT_EQ(json::to_text(std::string("\b\f\n\r\x1f")), R"("\b\f\n\r\u001f")");
  EXPECT_EQ(json::to_text(std::string("Jos\xC3\xA9 \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD")),
            "\"Jos\xC3\xA9 \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\"");
  // Ill-formed bytes never reach the text: it must read back.
  EXPECT_EQ(json::to_text(std::string("caf\xE9")), "\"caf\xEF\xBF\xBD\"");
}

TEST(JsonWriter, CompactRecordsListsAndAbsentValues) {
  json::Writer w;
  w.object([&] {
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
  auto v = json::parse(" { \"a\" : [1, -2, 2.50, \"x\", null, true, {}] } ");
  ASSERT_TRUE(v) << v.error().message();
  EXPECT_EQ(json::to_text(*v), R"({"a":[1,-2,2.5,"x",null,true,{}]})");
}
