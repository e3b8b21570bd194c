// The program: the context, the window, the main loop, and the application
// shell behind the page's bridge.
#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "app/application.hpp"
#include "app/crash_log.hpp"
#include "app/end_after_signal.hpp"
#include "app/identity.hpp"
#include "chiplore/large_buffers.hpp"
#include "context.hpp"
#include "data_folder.hpp"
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

// Ends the process with `code` once `limit` has passed, unless it has ended
// by then: the end of the program must not wait on a thread stuck in a file
// system that stopped answering (a hung share being watched or imported);
// the system ends such a thread with the process.
void end_within(std::chrono::seconds limit, int code) {
  std::thread([limit, code] {
    std::this_thread::sleep_for(limit);
    std::_Exit(code);
  }).detach();
}

// The calling thread runs only when no other thread of the machine wants the
// processor.
void run_only_when_idle() {
  sched_param param{};
  (void)pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
}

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

  // Before anything opens: a second program on the same data folder would
  // run a second importer and watcher beside the first one's.
  app::DataDirLock data_folder;
  if (!desktop::hold_data_folder(data_folder, argc, argv)) return 1;

  webview::HostOptions context = desktop::build_context_on_own_thread(parsed.options);

  if (!webview::init_toolkit(argc, argv)) {
    std::fprintf(stderr, "error while running Chiplore: cannot open a display\n");
    return 1;
  }
  std::unique_ptr<webview::Host> host = webview::create_host(std::move(context));
  WindowEvents events(*host);
  app::Application backend(events);
  host->set_command_handler([&backend](std::string_view command, std::string_view args, webview::ReplyFn reply,
                                       webview::ListPartSink* ahead) {
    backend.invoke(command, args, std::move(reply), ahead);
  });

  // The window exists and its page is loading. Setup (the data folder, the
  // crash log, the database, the watcher) runs beside the main loop, so the
  // window is drawn and the page's files are served meanwhile; the page's
  // commands wait in the bridge until setup has returned, then are answered
  // in the order they came.
  app::install_signal_stack();  // the main thread's, before the hook exists
  bool setup_failure_shown = false;  // main thread only
  std::string setup_failure;
  std::thread setup_thread([&] {
    desktop::test_setup_delay();
    auto ok = backend.setup();
    if (!ok) setup_failure = ok.error().message();
    // Before the page's first get_dashboard can be let through; the answer
    // it may wait for is posted to the main loop like every main command's.
    if (ok) backend.announce_warm_up([&host](std::function<void()> fn) { host->post(std::move(fn)); });
    host->post([&, failed = !ok] {
      if (failed) {
        // Reported before the box is shown: a program killed while it is
        // on screen still leaves its report.
        setup_failure_shown = true;
        app::report_fatal(setup_failure);
        // The main loop's handlers would only end a loop that the box's own
        // loop runs inside: the box would stay until a second signal.
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        host->show_error(std::string(app::kProductName), setup_failure);
        app::exit_after_fatal();
      }
      host->open_commands();
    });
    if (!ok) return;
    // While the page is still loading: a first dashboard read ahead of its
    // request, then what a crash report names its frames with. Reading every
    // module's symbols takes about half a second of processor time, which at
    // start-up the page's own processes need more; on a two-core machine they
    // would share it. It waits for idle time instead.
    backend.warm_up();
    run_only_when_idle();
    app::load_backtrace_symbols();
  });

  // Posted, so it runs from the main loop, in front of the handlers run()
  // puts in place: a command held up by a share that stopped answering
  // cannot keep the program from ending on SIGTERM or SIGINT.
  host->post([] { app::end_after_signal(std::chrono::milliseconds(4500)); });
  const int code = host->run();
  end_within(std::chrono::seconds(4), code);
  setup_thread.join();
  // The window was closed before a failed setup could show why.
  if (!setup_failure.empty() && !setup_failure_shown) app::fatal(setup_failure);
  backend.shutdown();
  return code;
}
