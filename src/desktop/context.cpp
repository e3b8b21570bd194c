#include "context.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "app/commands.hpp"
#include "app/data_dir.hpp"
#include "app/identity.hpp"

namespace chiplore::webview {
std::span<const Asset> embedded_icons();
}

namespace chiplore::desktop {

std::string usage() {
  return "Usage: chiplore [--automation] [--dev-url URL]\n"
         "  --automation     let WebKitWebDriver drive the window (for tests)\n"
         "  --dev-url URL    load the page from the development server (http://127.0.0.1:1420/)\n"
         "                   instead of the files built into the program\n";
}

namespace {

// The development server runs on this machine: only loopback addresses.
bool is_loopback_http(std::string_view url) {
  for (std::string_view prefix : {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://localhost/",
                                  "http://[::1]:"}) {
    if (url.starts_with(prefix)) return true;
  }
  return url == "http://127.0.0.1" || url == "http://localhost";
}

}  // namespace

ParsedOptions parse_options(int argc, char** argv) {
  ParsedOptions out;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--automation") {
      out.options.automation = true;
    } else if (a == "--dev-url" || a.starts_with("--dev-url=")) {
      std::string url;
      if (a == "--dev-url") {
        if (i + 1 >= argc) {
          out.error = "--dev-url needs an address";
          return out;
        }
        url = argv[++i];
      } else {
        url = std::string(a.substr(std::strlen("--dev-url=")));
      }
      if (!is_loopback_http(url)) {
        out.error = "--dev-url must be an http address on this machine, such as http://127.0.0.1:1420/";
        return out;
      }
      out.options.dev_url = url;
    } else if (a == "--help" || a == "-h") {
      out.help = true;
    } else if (a == "--version") {
      out.version = true;
    } else {
      out.error = "unknown option " + std::string(a);
      return out;
    }
  }
  return out;
}

webview::HostOptions build_context(const Options& options) {
  webview::HostOptions h;
  h.window.label = "main";
  h.window.title = std::string(app::kProductName);
  h.window.width = 1320;
  h.window.height = 860;
  h.window.min_width = 980;
  h.window.min_height = 700;
  h.application_name = std::string(app::kProductName);
  h.application_version = std::string(app::kVersion);
  h.assets = webview::embedded_assets();
  if (webview::find_asset(h.assets, "/index.html") == nullptr) {
    throw std::runtime_error("the built-in page has no /index.html");
  }
  const webview::Asset* icon = webview::find_asset(webview::embedded_icons(), "/chiplore-32.png");
  if (icon == nullptr) throw std::runtime_error("the built-in window icon is missing");
  // The icon is stored compressed like the page; the window wants the PNG.
  static const webview::AssetResponse icon_png = webview::serve_asset(webview::embedded_icons(), "/chiplore-32.png");
  h.window.icon_png = {reinterpret_cast<const unsigned char*>(icon_png.body.data()), icon_png.body.size()};
  // The page's first command, asked for by the bridge while the page's
  // scripts load rather than once they have run.
  h.prefetch_commands = {std::string(app::kFirstCommand)};
  // Nearly all of a dashboard's text is its list of every entry, which the
  // Live view does not read: the web process parses that list when the page
  // first reads it, which the page does once its first view is drawn.
  h.prefetch_deferred_member = app::kEntryListMember;
  // The page's own get_dashboard sends that list ahead of the answer, in
  // parts, as the entries are read.
  h.ahead_member = app::kEntryListMember;
  h.dev_url = options.dev_url;
  h.automation = options.automation;
  if (auto dir = app::app_data_dir()) {
    h.web_data_dir = *dir / "webview";
  } else {
    h.web_data_dir = std::filesystem::temp_directory_path() / "chiplore-webview";
  }
  // The web-process extension: beside the program in the build tree, under
  // the library folder once installed.
  std::error_code ec;
  const std::filesystem::path exe_dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  for (const std::filesystem::path& dir : {exe_dir / "lib/chiplore/web-extensions", exe_dir / CHIPLORE_EXTENSIONS_FROM_BIN}) {
    if (std::filesystem::is_directory(dir, ec)) {
      h.web_extensions_dir = dir;
      break;
    }
  }
  if (const char* seam = std::getenv("CHIPLORE_TEST_DIALOG_PATH")) h.test_dialog_path = std::string(seam);
  if (const char* trace = std::getenv("CHIPLORE_TRACE"); trace != nullptr && *trace != '\0') h.trace_file = trace;
  h.trace_command = app::kFirstCommand;
  return h;
}

namespace {

struct ContextJob {
  const Options* options;
  webview::HostOptions result;
  bool failed = false;
  std::string what;
};

void* context_thread(void* p) {
  auto* job = static_cast<ContextJob*>(p);
  try {
    job->result = build_context(*job->options);
  } catch (const std::exception& e) {
    job->failed = true;
    job->what = e.what();
  } catch (...) {
    job->failed = true;
  }
  return nullptr;
}

}  // namespace

webview::HostOptions build_context_on_own_thread(const Options& options) {
  ContextJob job{&options, {}, false, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, &context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
    std::exit(1);
  }
  pthread_setname_np(thread, "context-build");
  pthread_join(thread, nullptr);
  if (job.failed) {
    std::fprintf(stderr, "the generated application context panicked during creation%s%s\n",
                 job.what.empty() ? "" : ": ", job.what.c_str());
    std::exit(101);
  }
  return std::move(job.result);
}

void test_setup_delay() {
  const char* text = std::getenv("CHIPLORE_TEST_SETUP_DELAY_MS");
  if (text == nullptr || *text == '\0') return;
  const long ms = std::strtol(text, nullptr, 10);
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 60'000L)));
}

}  // namespace chiplore::desktop
