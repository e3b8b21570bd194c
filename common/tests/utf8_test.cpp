/*
 * Runs each sample through both the validity check and the repair, so that the two cannot drift
 * apart.
 */
#include "chiplore/utf8.hpp"

#include <gtest/gtest.h>

namespace utf8 = chiplore::utf8;

TEST(Utf8, ValidityAndLossyRepair) {
  struct Case {
    const char* in;
    bool valid;
    const char* repaired;
  };
  // A cut-off sequence yields one replacement, but the surrogate yields three: A0 may not follow
  // ED, so each byte fails separately.
  const Case cases[] = {
      {"plain", true, "plain"},
      {"\xE2\x82\xAC" "5", true, "\xE2\x82\xAC" "5"},
      {"caf\xE9", false, "caf\xEF\xBF\xBD"},                 // cp1252 e-acute
      {"\xE2\x82", false, "\xEF\xBF\xBD"},                    // truncated sequence: one U+FFFD
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},        // overlong
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8::is_valid(c.in), c.valid) << c.in;
    EXPECT_EQ(utf8::to_valid(c.in), c.repaired) << c.in;
  }
}

