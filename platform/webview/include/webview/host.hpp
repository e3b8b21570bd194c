// The desktop window as the rest of the program sees it: one window showing
// the page, a bridge to the command handler, events to the page, message
// boxes. Nothing here names a toolkit; each platform has one backend file
// (gtk_webkit_host.cpp on Linux) that implements it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "webview/assets.hpp"
#include "webview/bridge.hpp"

namespace chiplore::webview {

struct WindowSettings {
  std::string label = "main";
  std::string title;
  int width = 1320;
  int height = 860;
  int min_width = 980;
  int min_height = 700;
  std::span<const unsigned char> icon_png;  // the 32 × 32 window icon
};

struct HostOptions {
  WindowSettings window;
  std::string application_name;  // shown to WebDriver
  std::string application_version;
  std::span<const Asset> assets;           // served under the app origin
  std::optional<std::string> dev_url;      // load the page from a development server instead
  bool automation = false;                 // let WebKitWebDriver drive the window
  std::filesystem::path web_data_dir;      // the web view's storage (local storage, caches)
  std::filesystem::path web_extensions_dir;  // the web-process extension (large answers)
  // Commands the bridge asks for as the page starts loading (see bridge_script).
  std::vector<std::string> prefetch_commands;
  // A top-level member of those answers parsed only when first read (see bridge_script).
  std::string prefetch_deferred_member;
  // A top-level member, an array of objects, that a command answered on the
  // main loop may send ahead of its answer in parts of about a megabyte, for
  // the web process to parse while the rest is still being made.
  std::string ahead_member;
  // When set, file dialogs and download targets answer with this path without
  // showing anything (an empty value answers as a cancel), and message boxes
  // only print their text: the seam of the end-to-end tests.
  std::optional<std::string> test_dialog_path;
  // When set, start-up marks ("load-finished", the page's first drawn
  // dashboard, the bridge's round trips) are appended to this file with
  // their CLOCK_MONOTONIC time in microseconds: what bench/startup_bench reads.
  std::optional<std::filesystem::path> trace_file;
  // The command whose round trip that trace times.
  std::string trace_command;
};

// The page's address inside the program.
inline constexpr std::string_view kAppScheme = "chiplore";
inline constexpr std::string_view kAppOrigin = "chiplore://app";
inline constexpr std::string_view kAppStartUrl = "chiplore://app/index.html";

class Host {
 public:
  virtual ~Host() = default;

  // Commands from the page go here once open_commands() is called; until
  // then they wait, in order.
  // A command answered on the main loop may get an offer to send its
  // answer's long list (HostOptions::ahead_member) ahead of the answer.
  virtual void set_command_handler(AheadCommandHandler handler) = 0;
  virtual void open_commands() = 0;

  // Any thread; never waits for the main thread.
  virtual void emit(std::string_view event, std::string_view payload_json) = 0;
  // Any thread: runs fn on the main loop.
  virtual void post(std::function<void()> fn) = 0;

  // Main thread: a blocking error message box. Prints nothing: the caller
  // reports the text where it belongs.
  virtual void show_error(std::string_view title, std::string_view text) = 0;

  // Runs the main loop until the window is closed. A close from the
  // window's own button asks the page first (Bridge::ask_close).
  virtual int run() = 0;
};

// Creates the window (and starts loading the page). Main thread only; the
// toolkit must have been initialised with init_toolkit().
std::unique_ptr<Host> create_host(HostOptions options);

// Initialises the toolkit; false when no display can be opened.
bool init_toolkit(int& argc, char**& argv);

// A blocking error message box of its own, for a start that ends before the
// window exists. Main thread, after init_toolkit().
void show_error_box(std::string_view title, std::string_view text);

}  // namespace chiplore::webview
