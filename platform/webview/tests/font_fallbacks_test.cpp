// The font configuration that lets the web process resolve a font stack
// in one lookup: it must pick the font the stack picks without it.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <string>

#include "webview/font_fallbacks.hpp"

namespace chiplore::webview {
namespace {

const std::vector<FontStack> kPageStacks = {
    {"system-ui", "-apple-system", "BlinkMacSystemFont", "Segoe UI", "sans-serif"},
    {"Impact", "Haettenschweiler", "Arial Narrow Bold", "sans-serif"},
    {"DM Mono", "IBM Plex Mono", "ui-monospace", "SFMono-Regular", "Consolas", "monospace"},
};

TEST(FontFallbackConfig, AliasesEachStacksFirstFamilyBeforeTheBaseConfiguration) {
  const std::string config = font_fallback_config(
      {{"DM Mono", "IBM Plex Mono", "monospace"}, {"Only"}, {"A&B <x>", "'q\""}}, "/etc/fonts/fonts.conf");
  EXPECT_NE(config.find("<alias binding=\"strong\"><family>DM Mono</family><default><family>IBM Plex Mono</family>"
                        "<family>monospace</family></default></alias>"),
            std::string::npos)
      << config;
  EXPECT_EQ(config.find("<family>Only</family>"), std::string::npos) << "a stack of one has nothing to stand for";
  EXPECT_NE(config.find("<family>A&amp;B &lt;x&gt;</family><default><family>&apos;q&quot;</family>"), std::string::npos)
      << config;
  // The base configuration's rules must see the families added here.
  EXPECT_LT(config.rfind("</alias>"), config.find("<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>"));
}

// The file a pattern matches under `config`.
std::string matched_file(FcConfig* config, const std::string& family) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  std::string out;
  FcChar8* file = nullptr;
  if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    out = reinterpret_cast<const char*>(file);
  }
  if (match != nullptr) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return out;
}

// What the web view picks for a stack without help: the first family that is
// installed under that name, else what the last (generic) one stands for.
std::string stack_choice(FcConfig* config, const FontStack& stack) {
  for (std::size_t i = 0; i + 1 < stack.size(); ++i) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(stack[i].c_str()));
    FcObjectSet* family = FcObjectSetBuild(FC_FAMILY, FC_FILE, nullptr);
    FcFontSet* fonts = FcFontList(config, pattern, family);
    std::string file;
    if (fonts != nullptr && fonts->nfont > 0) file = matched_file(config, stack[i]);
    if (fonts != nullptr) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(family);
    FcPatternDestroy(pattern);
    if (!file.empty()) return file;
  }
  return matched_file(config, stack.back());
}

TEST(FontFallbackConfig, ResolvesEachPageStackToTheFontItResolvedToBefore) {
  FcChar8* base_name = FcConfigFilename(nullptr);
  ASSERT_NE(base_name, nullptr);
  const std::string config_text = font_fallback_config(kPageStacks, reinterpret_cast<const char*>(base_name));
  FcStrFree(base_name);

  FcConfig* base = FcInitLoadConfigAndFonts();
  ASSERT_NE(base, nullptr);
  FcConfig* ours = FcConfigCreate();
  ASSERT_TRUE(FcConfigParseAndLoadFromMemory(ours, reinterpret_cast<const FcChar8*>(config_text.c_str()), FcTrue));
  ASSERT_TRUE(FcConfigBuildFonts(ours));
  for (const FontStack& stack : kPageStacks) {
    const std::string before = stack_choice(base, stack);
    if (before.empty()) GTEST_SKIP() << "no font at all for " << stack.back();
    EXPECT_EQ(matched_file(ours, stack.front()), before) << stack.front();
  }
  FcConfigDestroy(ours);
  FcConfigDestroy(base);
}

}  // namespace
}  // namespace chiplore::webview
