// The page's font stacks name families that a Linux machine seldom has
// ("DM Mono", Impact, system-ui). The web process asks the font
// configuration for each absent family in turn, once per size and weight the
// page uses, and each miss costs about a millisecond: at a first layout that
// comes to a hundred milliseconds and more. Told that a stack's first family
// stands for the rest of its stack, in order, it resolves a stack in one
// lookup and picks the same font as before: an installed family still comes
// first, and an absent one falls through to what the stack would have fallen
// to.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace chiplore::webview {

using FontStack = std::vector<std::string>;  // the families of one CSS font-family list, in order

// A font configuration (fontconfig's XML) with one alias per stack, followed
// by the configuration that would be read without it (`base_config`).
std::string font_fallback_config(const std::vector<FontStack>& stacks, std::string_view base_config);

}  // namespace chiplore::webview
