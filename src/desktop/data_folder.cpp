#include "data_folder.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "app/identity.hpp"
#include "webview/host.hpp"

namespace chiplore::desktop {

std::string already_running_text(const std::filesystem::path& data_dir) {
  return fmt::format("{} is already running (data folder: {})", app::kProductName, data_dir.string());
}

bool hold_data_folder(app::DataDirLock& lock, int& argc, char**& argv) {
  auto dir = app::app_data_dir();
  if (!dir) return true;
  auto taken = app::lock_data_dir(*dir);
  if (!taken) return true;
  if (taken->held()) {
    lock = std::move(*taken);
    return true;
  }
  const std::string text = already_running_text(*dir);
  std::fprintf(stderr, "chiplore: %s\n", text.c_str());
  if (std::getenv("CHIPLORE_TEST_DIALOG_PATH") == nullptr && webview::init_toolkit(argc, argv)) {
    webview::show_error_box(app::kProductName, text);
  }
  return false;
}

}  // namespace chiplore::desktop
