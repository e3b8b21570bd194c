/*
 * Checks where array_parts cuts the text of a JSON array, by wrapping each returned range in
 * brackets and comparing it with the expected array text. The cases cover part lengths, strings
 * that look like cuts, and inputs that give no parts at all. The last test pins down that nesting
 * is not tracked, so a part may fail to parse.
 */
#include "webview/array_parts.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

using chiplore::webview::array_parts;

// The parts' texts, each read as an array by itself.
std::vector<std::string> part_texts(std::string_view array, std::size_t part_bytes) {
  std::vector<std::string> texts;
  for (const auto& [begin, end] : array_parts(array, part_bytes)) {
    // A range holds neither the outer brackets nor the comma between parts. For [{"a":1},{"a":2}]
    // cut after the first object, the ranges are 1 to 8 and 9 to 16, the end being exclusive.
    std::string& text = texts.emplace_back(1, '[');
    text.append(array.substr(begin, end - begin));
    text.push_back(']');
  }
  return texts;
}

TEST(ArrayParts, CutsBetweenObjectsOnlyOutsideStrings) {
  struct Case {
    const char* what;
    std::string_view array;
    std::size_t part_bytes;
    std::vector<std::string> parts;
  };
  // Each {"a":1} is 7 bytes long. A length of 7 therefore cuts after every object, while 9 is
  // first reached at the second one, 15 bytes in.
  const std::vector<Case> cases = {
      {"three objects, each part as long as one", R"([{"a":1},{"a":2},{"a":3}])", 7,
       {R"([{"a":1}])", R"([{"a":2}])", R"([{"a":3}])"}},
      {"parts of at least the given length", R"([{"a":1},{"a":2},{"a":3},{"a":4}])", 9,
       {R"([{"a":1},{"a":2}])", R"([{"a":3},{"a":4}])"}},
      {"a text that contains the cut's bytes, its quote escaped", R"([{"a":"},{\"b"},{"a":2}])", 3,
       {R"([{"a":"},{\"b"}])", R"([{"a":2}])"}},
      {"a string ending in a backslash before a real cut", R"([{"a":"x\\"},{"a":2}])", 3,
       {R"([{"a":"x\\"}])", R"([{"a":2}])"}},
      {"no more than one part: nothing to cut", R"([{"a":1},{"a":2}])", 100, {}},
      {"a last element too short to stand alone joins the part before", R"([{"a":1},{"a":2}])", 9, {}},
      {"numbers have no cut", "[1,2,3,4,5,6,7,8,9]", 2, {}},
      {"an empty array", "[]", 1, {}},
      {"not an array", R"({"a":1},{"a":2})", 1, {}},
      {"an unclosed array", R"([{"a":1},{"a":2})", 1, {}},
      {"parts of no length", R"([{"a":1},{"a":2}])", 0, {}},
  };
  for (const Case& c : cases) {
    // An empty expectation means no ranges at all, not one range over the whole array.
    EXPECT_EQ(part_texts(c.array, c.part_bytes), c.parts) << c.what;
  }
}

// A nested array of objects can be cut too: then some part is not an array
// of whole elements, which the reader finds when that part does not parse.
TEST(ArrayParts, ACutInsideANestedArrayLeavesAPartThatDoesNotClose) {
  // Six bytes are already passed at the end of {"t":1}, so the cut falls inside "h". The bracket
  // added by part_texts then closes the inner array and leaves the object open.
  const std::string_view array = R"([{"h":[{"t":1},{"t":2}]},{"h":[]}])";
  const std::vector<std::string> parts = part_texts(array, 6);
  // This must stop the test on failure, because front() on an empty vector is undefined.
  ASSERT_GE(parts.size(), 2u);
  EXPECT_EQ(parts.front(), R"([{"h":[{"t":1}])");
}

}  // namespace
