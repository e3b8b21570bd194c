/*
 * Writes a fontconfig configuration in which the first family of each stack falls back to the rest
 * in their order, followed by the base configuration.
 */
#include "webview/font_fallbacks.hpp"

namespace chiplore::webview {
namespace {

// Each byte is handled once, so the & of an added entity is not escaped again; UTF-8 passes
// through unchanged.
void append_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
}

}  // namespace

std::string font_fallback_config(const std::vector<FontStack>& stacks, std::string_view base_config) {
  std::string out =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
      "<fontconfig>\n";
  // Before the base configuration, so that its rules (the generic families
  // among them) apply to the families added here.
  for (const FontStack& stack : stacks) {
    // A lone family has nothing to fall back to; A, B, C makes B and C the defaults of A.
    if (stack.size() < 2) continue;
    out += "  <alias binding=\"strong\"><family>";
    append_escaped(out, stack.front());
    out += "</family><default>";
    for (std::size_t i = 1; i < stack.size(); ++i) {
      out += "<family>";
      append_escaped(out, stack[i]);
      out += "</family>";
    }
    out += "</default></alias>\n";
  }
  out += "  <include ignore_missing=\"yes\">";
  append_escaped(out, base_config);
  out += "</include>\n</fontconfig>\n";
  return out;
}

}  // namespace chiplore::webview
