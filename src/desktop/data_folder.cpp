#include "data_folder.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "app/identity.hpp"
#include "webview/host.hpp"

namespace chiplore::desktop {
namespace {

// `reason` names the lock file and the system's reason.
std::string unlockable_text(std::string_view reason) {
  return fmt::format("{} cannot start: {}", app::kProductName, reason);
}

}  // namespace

std::string already_running_text(const std::filesystem::path& data_dir) {
  return fmt::format("{} is already running (data folder: {})", app::kProductName, data_dir.string());
}

bool hold_data_folder(app::DataDirLock& lock, int& argc, char**& argv) {
  auto dir = app::app_data_dir();
  if (!dir) return true;
  auto taken = app::lock_data_dir(*dir);
  if (taken && taken->held()) {
    lock = std::move(*taken);
    return true;
  }
  std::string text;
  if (taken) {
    text = already_running_text(*dir);
  } else {
    // Only a folder that exists has a lock file that failed: one that
    // cannot be made is setup's to report. Going on without the lock would
    // let a second program run beside this one unseen.
    std::error_code ec;
    if (!std::filesystem::is_directory(*dir, ec)) return true;
    text = unlockable_text(taken.error().message());
  }
  std::fprintf(stderr, "chiplore: %s\n", text.c_str());
  if (std::getenv("CHIPLORE_TEST_DIALOG_PATH") == nullptr && webview::init_toolkit(argc, argv)) {
    webview::show_error_box(app::kProductName, text);
  }
  return false;
}

}  // namespace chiplore::desktop
