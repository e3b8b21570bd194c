// The back end the page talks to, without any window: start-up (setup),
// the twenty commands and their events. The desktop host carries calls in
// and answers and events out.
//
//   app::Application backend(sink);                 // sink: the host's event channel
//   if (auto ok = backend.setup(); !ok) app::fatal(ok.error().message());
//   backend.invoke("get_dashboard", "{}", [](app::CommandReply r) { ... });
//   backend.shutdown();                              // before the sink goes away
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/crash_log.hpp"
#include "app/data_dir.hpp"
#include "app/dispatcher.hpp"
#include "app/identity.hpp"
#include "chiplore/error.hpp"
#include "ingest/event_sink.hpp"

namespace chiplore::app {

class Application {
 public:
  // The sink must outlive the application (until shutdown() has returned).
  explicit Application(ingest::EventSink& events);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Data folder, crash log, database, shared state, configuration, watcher,
  // in that order. Fails with "Failed to setup app: error encountered during
  // setup hook: " and the failing step's message; the caller then ends the
  // program with app::fatal(error.message()), which writes it to the crash
  // log once that is installed, else to standard error. A watcher that
  // cannot start does not fail the start: it is recorded as an import event
  // and the program runs without it. Call once, before invoke, on any
  // thread (the desktop program runs it beside its event loop).
  Result<void> setup();

  // Builds the first dashboard ahead of the page's request, which is then
  // answered with it while nothing has been written since (see
  // DashboardReadAhead); otherwise the page's request builds its own on a
  // database file already read in. Changes nothing; does nothing before
  // setup has succeeded. Any thread, after setup.
  void warm_up() noexcept;
  // Says that warm_up() follows, on another thread: the page's first
  // get_dashboard, should it come before the read-ahead is done, waits for
  // it rather than building the same answer beside it, and is then answered
  // through `post`, which runs a function on the thread that calls invoke()
  // (the host's main loop). Call after setup has succeeded and before the
  // page's commands are let through; `post` must work until the main loop
  // has ended.
  using PostFn = std::function<void(std::function<void()>)>;
  void announce_warm_up(PostFn post);

  // Answers one command exactly once, inline or later (the task commands
  // answer from the worker pool; a get_dashboard that waits for the
  // read-ahead runs later on the caller's thread, through announce_warm_up's
  // `post`). Every main command runs on the caller's thread. Unknown names
  // answer "Command X not found". Before setup has succeeded every call is
  // refused. A main command may send part of its answer to `ahead` first.
  void invoke(std::string_view command, std::string_view args_json, std::function<void(CommandReply)> reply,
              ListPartSink* ahead = nullptr);

  // Stops the watcher, waits for the running tasks and the import thread.
  // No event is sent once it has returned.
  void shutdown();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace chiplore::app
