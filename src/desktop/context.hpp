// The application context: what the window needs before anything opens
// (identity, window settings, the page's files, the icon). Fixed at build
// time; built once at start on a thread of its own.
#pragma once

#include <optional>
#include <string>

#include "webview/host.hpp"

namespace chiplore::desktop {

struct Options {
  bool automation = false;
  std::optional<std::string> dev_url;
};

// Reads the command line; an error text for a bad one ("" and help=true for --help).
struct ParsedOptions {
  Options options;
  bool help = false;
  bool version = false;
  std::string error;
};
ParsedOptions parse_options(int argc, char** argv);
std::string usage();

// Throws when the compiled-in context is broken (a damaged build).
webview::HostOptions build_context(const Options& options);

// Runs build_context on a thread with an 8 MiB stack and waits for it.
// A thread that cannot start, or a context that cannot be built, ends the
// process the way start-up documents it.
webview::HostOptions build_context_on_own_thread(const Options& options);

// The window tests' seam for a slow setup (a large database on a slow disk):
// with CHIPLORE_TEST_SETUP_DELAY_MS set, waits that long before setup starts.
void test_setup_delay();

}  // namespace chiplore::desktop
