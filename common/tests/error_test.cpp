/*
 * Checks that excerpt leaves up to 200 characters as they are and cuts longer text there, adding
 * an ellipsis. The cases sit on both sides of the limit, with one-byte and two-byte letters and an
 * embedded zero byte.
 */
#include <gtest/gtest.h>

#include <string>

#include "chiplore/error.hpp"

namespace chiplore {
namespace {

TEST(Excerpt, KeepsShortTextAndCutsLongTextAtACharacter) {
  const std::string e_acute = "\xC3\xA9";
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {"/home/ace/hh", "/home/ace/hh"},
      {std::string(200, 'a'), std::string(200, 'a')},
      {std::string(201, 'a'), std::string(200, 'a') + "\u2026"},
      {std::string(10'000'000, 'x'), std::string(200, 'x') + "\u2026"},
      // Characters, not bytes: 200 two-byte letters stay whole, the 201st goes.
      {[&] { std::string s; for (int i = 0; i < 201; ++i) s += e_acute; return s; }(),
       [&] { std::string s; for (int i = 0; i < 200; ++i) s += e_acute; return s + "\u2026"; }()},
      {std::string(199, 'a') + e_acute + "b", std::string(199, 'a') + e_acute + "\u2026"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  // A failure adds the text's size, not the text, to the message: one case holds ten million
  // characters.
  for (const Case& c : cases) EXPECT_EQ(excerpt(c.text), c.expected) << c.text.size();
}

}  // namespace
}  // namespace chiplore
