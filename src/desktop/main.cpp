// The program: the context, the window, the main loop, and the application
// shell behind the page's bridge.
#include <cstdio>
#include <string>

#include "app/application.hpp"
#include "app/crash_log.hpp"
#include "app/identity.hpp"
#include "chiplore/large_buffers.hpp"
#include "context.hpp"
#include "ingest/event_sink.hpp"
#include "webview/host.hpp"

namespace {

using namespace chiplore;

// Events from the import and the watcher go into the window's queue; the
// host wakes its main loop and never blocks the sender.
class WindowEvents final : public ingest::EventSink {
 public:
  explicit WindowEvents(webview::Host& host) : host_(host) {}
  Result<void> emit(std::string_view event, std::string_view payload_json) override {
    host_.emit(event, payload_json);
    return {};
  }

 private:
  webview::Host& host_;
};

}  // namespace

int main(int argc, char** argv) {
  // Reloads of the dashboard build multi-megabyte answers again and again.
  chiplore::keep_large_buffers_for_reuse();
  const desktop::ParsedOptions parsed = desktop::parse_options(argc, argv);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "chiplore: %s\n%s", parsed.error.c_str(), desktop::usage().c_str());
    return 2;
  }
  if (parsed.help) {
    std::fputs(desktop::usage().c_str(), stdout);
    return 0;
  }
  if (parsed.version) {
    std::printf("%s %s\n", std::string(app::kProductName).c_str(), std::string(app::kVersion).c_str());
    return 0;
  }

  webview::HostOptions context = desktop::build_context_on_own_thread(parsed.options);

  if (!webview::init_toolkit(argc, argv)) {
    std::fprintf(stderr, "error while running Chiplore: cannot open a display\n");
    return 1;
  }
  std::unique_ptr<webview::Host> host = webview::create_host(std::move(context));
  WindowEvents events(*host);
  app::Application backend(events);
  host->set_command_handler([&backend](std::string_view command, std::string_view args, webview::ReplyFn reply) {
    backend.invoke(command, args, [reply = std::move(reply)](app::CommandReply r) {
      reply(webview::CommandReply{r.ok, std::move(r.body)});
    });
  });

  // The window exists and its page is loading; setup runs once the loop
  // turns, and the page's commands wait until it has returned.
  host->post([&] {
    if (auto ok = backend.setup(); !ok) {
      const std::string text = ok.error().message();
      host->show_error(std::string(app::kProductName), text);
      app::fatal(text);
    }
    host->open_commands();
  });

  const int code = host->run();
  backend.shutdown();
  return code;
}
