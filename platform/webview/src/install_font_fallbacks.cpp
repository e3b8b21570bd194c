// The page's font stacks resolved in one lookup each (see font_fallbacks.hpp):
// the configuration written where the web process reads it.
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "webview/host.hpp"

namespace chiplore::webview {

void install_font_fallbacks(const HostOptions& options) {
  if (options.font_stacks.empty() || options.web_data_dir.empty()) return;
  // The configuration that would be read without ours: the user's own choice
  // of file included.
  FcChar8* base = FcConfigFilename(nullptr);
  if (base == nullptr) return;
  const std::string config = font_fallback_config(options.font_stacks, reinterpret_cast<const char*>(base));
  FcStrFree(base);
  std::error_code ec;
  const std::filesystem::path dir = options.web_data_dir / "cache";
  std::filesystem::create_directories(dir, ec);
  const std::filesystem::path file = dir / "fonts.conf";
  // Written beside and renamed, so that a second start never reads half a file.
  const std::filesystem::path part = dir / ("fonts.conf." + std::to_string(getpid()));
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << config;
    if (!out.flush()) {
      std::filesystem::remove(part, ec);
      return;
    }
  }
  std::filesystem::rename(part, file, ec);
  if (ec) {
    std::filesystem::remove(part, ec);
    return;
  }
  setenv("FONTCONFIG_FILE", file.c_str(), 1);
}

}  // namespace chiplore::webview
