#include "chiplore/white_space.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <string>

namespace unicode = chiplore::unicode;

namespace {

std::string encode(UChar32 c) {
  std::uint8_t buf[U8_MAX_LENGTH];
  std::int32_t n = 0;
  U8_APPEND_UNSAFE(buf, n, c);
  return std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

}  // namespace

// Every scalar value, alone and beside other text, agrees with ICU's
// White_Space; no cut-short or lead-less piece of its encoding counts.
TEST(WhiteSpace, AgreesWithIcuOnEveryCodePoint) {
  int found = 0;
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (U_IS_SURROGATE(c)) continue;
    const std::string e = encode(c);
    const bool space = u_isUWhiteSpace(c) != 0;
    const std::size_t n = space ? e.size() : 0;
    found += space;
    // Streamed only when a check fails: a trace per code point would cost more than the checks.
    const auto u = [c] { return testing::Message() << "U+" << std::hex << std::uppercase << c; };

    const std::string lead = e + "x", tail = "x" + e, both = e + "x" + e;
    ASSERT_EQ(unicode::white_space_at(lead, 0), n) << u();
    ASSERT_EQ(unicode::white_space_at(tail, 1), n) << u();
    ASSERT_EQ(unicode::white_space_before(tail, tail.size()), n) << u();
    ASSERT_EQ(unicode::white_space_before(lead, e.size()), n) << u();
    ASSERT_EQ(unicode::trim_start(lead), space ? "x" : lead) << u();
    ASSERT_EQ(unicode::trim_end(tail), space ? "x" : tail) << u();
    ASSERT_EQ(unicode::trim(both), space ? "x" : both) << u();
    ASSERT_EQ(unicode::is_blank(e + e), space) << u();

    for (std::size_t cut = 1; cut < e.size(); ++cut) {
      const std::string head = e.substr(0, cut), rest = e.substr(cut);
      ASSERT_EQ(unicode::white_space_at(head, 0), 0u) << u();
      ASSERT_EQ(unicode::white_space_before(head, head.size()), 0u) << u();
      ASSERT_EQ(unicode::white_space_at(rest, 0), 0u) << u();
      ASSERT_EQ(unicode::white_space_before(rest, rest.size()), 0u) << u();
    }
  }
  EXPECT_EQ(found, 25);
}

TEST(WhiteSpace, TrimsWhiteSpaceOnly) {
  EXPECT_EQ(unicode::trim(" \t\r\n x y \r"), "x y");
  EXPECT_EQ(unicode::trim("\xC2\xA0x\xE3\x80\x80"), "x");  // no-break space, ideographic space
  EXPECT_EQ(unicode::trim("\u3000\u2003 KK\u00a0x \n\u2029"), "KK\u00a0x");
  EXPECT_EQ(unicode::trim(" \u200b "), "\u200b");               // zero-width space is not white space
  EXPECT_EQ(unicode::trim("\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");  // a byte-order mark is no space
  EXPECT_EQ(unicode::trim("\xff "), "\xff");
  EXPECT_EQ(unicode::trim("   "), "");
  EXPECT_EQ(unicode::trim(""), "");
  EXPECT_EQ(unicode::trim("\xC2"), "\xC2");  // a cut sequence is left alone
}

TEST(WhiteSpace, IllFormedBytesAreNeverWhiteSpace) {
  struct Case {
    std::string in;
    std::size_t at_start;    // white_space_at(in, 0)
    std::size_t before_end;  // white_space_before(in, in.size())
    std::string trimmed;
  };
  const Case cases[] = {
      {"\xC2", 0, 0, "\xC2"},                      // cut at the end
      {"\xE3\x80", 0, 0, "\xE3\x80"},
      {"\xA0", 0, 0, "\xA0"},                      // continuation byte without its lead
      {"\x80\x80", 0, 0, "\x80\x80"},
      {"\xC0\xA0", 0, 0, "\xC0\xA0"},              // overlong U+0020
      {"\xC0\x89", 0, 0, "\xC0\x89"},              // overlong U+0009
      {"\xE0\x82\xA0", 0, 0, "\xE0\x82\xA0"},      // overlong U+00A0
      {"\xF0\x80\x80\xA0", 0, 0, "\xF0\x80\x80\xA0"},
      {"\xC2 ", 0, 1, "\xC2"},                     // lead then ASCII: no U+00A0 from the low bits
      {"\xC2\x45", 0, 0, "\xC2\x45"},
      {"\xE2\x80\x80\x80", 3, 0, "\x80"},          // U+2000 then a stray continuation
      {"\xE2\xC2\xA0", 0, 2, "\xE2"},              // cut lead then U+00A0
      {"\xC2\xA0\xC2", 2, 0, "\xC2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(unicode::white_space_at(c.in, 0), c.at_start);
    EXPECT_EQ(unicode::white_space_before(c.in, c.in.size()), c.before_end);
    EXPECT_EQ(unicode::trim(c.in), c.trimmed);
  }
  // Offsets outside the text read as no white space.
  EXPECT_EQ(unicode::white_space_at(" ", 1), 0u);
  EXPECT_EQ(unicode::white_space_before(" ", 0), 0u);
  EXPECT_EQ(unicode::white_space_before(" ", 2), 0u);
}
