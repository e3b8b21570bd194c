/*
 * Fixes the behaviour the rest of the code may expect from Regex: group access, anchors, Unicode
 * classes, ill-formed subjects and failures. A search has two layers, an error if matching could
 * not finish and otherwise a match or none; find and is_match give the plain answer.
 */
#include "chiplore/regex.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using chiplore::Regex;

TEST(Regex, NamedAndNumberedGroups) {
  // The lazy name group grows only until the stack in parentheses can match, so names may hold
  // spaces. Named groups are numbered too, and stack is the third.
  static const Regex re(R"(^Seat (?<seat>\d+): (?<name>.+?) \((?<stack>[\d,]+) in chips\)$)");
  const auto m = re.find("Seat 3: Mr Big (1,500 in chips)");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->named("seat"), "3");
  EXPECT_EQ(m->named("name"), "Mr Big");
  EXPECT_EQ(m->group_or_empty(3), "1,500");
  EXPECT_FALSE(m->named("nope"));
  EXPECT_EQ(re.group_index("stack"), 3);
}

TEST(Regex, OptionalGroupThatDidNotTakePartIsAbsent) {
  static const Regex re(R"(a(b)?(c))");
  const auto m = re.find("ac");
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->group(1));
  EXPECT_EQ(m->group_or_empty(2), "c");
}

TEST(Regex, DollarIsEndOnlyOutsideMultiline) {
  static const Regex plain(R"(abc$)");
  // In many engines `$` also matches before a final line feed; here it must not.
  EXPECT_FALSE(plain.is_match("abc\n"));
  EXPECT_TRUE(plain.is_match("abc"));
  static const Regex multi(R"((?m)^abc$)");
  EXPECT_TRUE(multi.is_match("x\nabc\ny"));
  // A carriage return is an ordinary character in multi-line mode.
  EXPECT_FALSE(multi.is_match("abc\r\n"));
}

TEST(Regex, UnicodeClassesAndCaseFolding) {
  static const Regex digits(R"(^\d+$)");
  EXPECT_TRUE(digits.is_match("\xD9\xA3\xD9\xA4"));  // Arabic-Indic 3 4
  static const Regex word(R"(^\w+$)");
  EXPECT_TRUE(word.is_match("J\xC3\xBCrgen"));
  // The pattern names the sharp s by code point. In the subject, the literal is split so that E is
  // not read as another hex digit.
  static const Regex ci(R"((?mi)^stra\x{df}e$)");
  EXPECT_TRUE(ci.is_match("STRA\xC3\x9F" "E"));
  static const Regex space(R"(^a\sb$)");
  EXPECT_TRUE(space.is_match("a\xC2\xA0" "b"));  // no-break space
}

TEST(Regex, DotStopsAtLineFeedOnly) {
  static const Regex re(R"(^a.b$)");
  EXPECT_TRUE(re.is_match("a\rb"));
  EXPECT_FALSE(re.is_match("a\nb"));
}

TEST(Regex, IllFormedUtf8NeverFailsTheMatch) {
  static const Regex re(R"(Hand #(\d+))");
  const std::string subject = "\xFF\xFE PokerStars Hand #123 \xE9t\xE9";
  auto r = re.search(subject);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  ASSERT_TRUE(r->has_value());
  EXPECT_EQ((*r)->group_or_empty(1), "123");
}

TEST(Regex, SearchFromOffsetIteratesMatches) {
  static const Regex re(R"(\d+)");
  const std::string s = "1 22 333";
  std::size_t at = 0;
  std::string seen;
  // Each search resumes where the last match ended. This moves forward because `\d+` cannot match
  // nothing.
  while (auto m = re.find(s, at)) {
    seen += std::string(*m->group(0)) + ";";
    at = m->end();
  }
  EXPECT_EQ(seen, "1;22;333;");
  EXPECT_FALSE(re.find(s, s.size() + 5));
}

TEST(Regex, ResourceLimitIsAnErrorNotANoMatch) {
  // Catastrophic backtracking: must end with an error, not hang or report "no match".
  static const Regex re(R"(^(a|a)*b$)");
  // Each of the 40 letters can match in two ways, and the X after the b makes every combination
  // fail.
  const std::string subject = std::string(40, 'a') + "bX";
  auto r = re.search(subject);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().message().find("pattern match failed"), std::string::npos);
  // is_match returns false for an error as well, so the counter is what tells the two apart.
  std::size_t errors = 0;
  EXPECT_FALSE(re.is_match(subject, &errors));
  EXPECT_EQ(errors, 1u);
}

TEST(Regex, BadPatternIsAProgrammingError) {
  EXPECT_THROW(Regex("(unclosed"), std::logic_error);
}
