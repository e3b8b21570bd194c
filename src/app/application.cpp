#include "app/application.hpp"

#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "app/app_state.hpp"
#include "app/commands.hpp"
#include "app/event_gate.hpp"
#include "db/backup.hpp"
#include "db/config_store.hpp"
#include "db/dashboard.hpp"
#include "db/import_log.hpp"
#include "models/dashboard.hpp"

namespace chiplore::app {

namespace fs = std::filesystem;

struct Application::Impl {
  explicit Impl(ingest::EventSink& sink) : events(std::make_shared<EventGate>(sink)) {}

  Result<void> run_setup();

  std::shared_ptr<EventGate> events;
  std::optional<AppState> state;
  std::optional<WorkerPool> pool;
  std::optional<Dispatcher> dispatcher;
  std::shared_ptr<DashboardReadAhead> read_ahead = std::make_shared<DashboardReadAhead>();
  // Runs a function on the thread of invoke(), set by announce_warm_up.
  PostFn post_to_caller;
  bool shut_down = false;
};

namespace {

// A database that cannot be opened ends the start: the user is told which
// file it is and where the newest copy of it lies.
Error where_the_data_is(Error cause, const fs::path& db_path) {
  std::string message = fmt::format("{} (database file: {}", cause.message(), db::path_text(db_path));
  if (auto backup = db::newest_backup(db_path)) message += fmt::format("; newest backup: {}", db::path_text(*backup));
  message += ")";
  return Error(std::move(message), std::move(cause));
}

}  // namespace

Result<void> Application::Impl::run_setup() {
  auto dir = app_data_dir();
  if (!dir) return std::unexpected(std::move(dir.error()));
  std::error_code ec;
  fs::create_directories(*dir, ec);
  if (ec) return fail("{}", ec.message());
  install_crash_hook(*dir / kCrashLogName);

  auto db = db::open_database(*dir / kDatabaseName);
  if (!db) return fail(where_the_data_is(std::move(db.error()), *dir / kDatabaseName));
  db::remove_partial_files(*dir / kDatabaseName);  // of copies a crash or a kill ended
  state.emplace(make_app_state(std::move(*db)));
  pool.emplace();
  CommandContext context{*state, events, *dir};
  context.read_ahead = read_ahead;
  dispatcher.emplace(std::move(context), *pool);

  auto config = db::load_config(state->db);
  if (!config) return std::unexpected(std::move(config.error()));
  // The program starts without a watcher rather than not at all; the page
  // shows why in the import feed and a new save of the settings tries again.
  if (auto started = watcher::start_watcher(*state->watch, state->db, *config, events); !started) {
    (void)db::add_import_event(state->db, "watcher", "<watcher>", "error",
                               fmt::format("watcher not started: {}", started.error().message()));
  }
  return {};
}

Application::Application(ingest::EventSink& events) : impl_(std::make_unique<Impl>(events)) {}

Application::~Application() { shutdown(); }

Result<void> Application::setup() {
  auto done = impl_->run_setup();
  if (!done) {
    impl_->dispatcher.reset();
    return fail("Failed to setup app: error encountered during setup hook: {}", done.error().message());
  }
  return {};
}

void Application::announce_warm_up(PostFn post) {
  if (!impl_->dispatcher || impl_->shut_down) return;
  impl_->post_to_caller = std::move(post);
  impl_->read_ahead->begin();
}

void Application::warm_up() noexcept {
  struct Ended {
    DashboardReadAhead& ahead;
    ~Ended() { ahead.abandon(); }  // without an offer, or after it: nothing to wait for
  } ended{*impl_->read_ahead};
  if (!impl_->dispatcher || impl_->shut_down) return;
  try {
    // The stamp before the build: a write during it makes the answer stale.
    auto stamp = db::write_stamp(impl_->state->db);
    if (!stamp) return;
    const auto now = std::chrono::system_clock::now();
    auto snapshot = db::build_dashboard(impl_->state->db, now);
    if (snapshot) impl_->read_ahead->offer(*stamp, now, models::serialize_dashboard(*snapshot));
  } catch (...) {
    // Only a head start: the page's own request reports what went wrong.
  }
}

void Application::invoke(std::string_view command, std::string_view args_json,
                         std::function<void(CommandReply)> reply, ListPartSink* ahead) {
  if (!impl_->dispatcher || impl_->shut_down) {
    reply(CommandReply{false, "the application is not running"});
    return;
  }
  // Only the page's first call can be the one the read-ahead was made for.
  if (command != kFirstCommand) {
    impl_->read_ahead->close();
  } else if (impl_->read_ahead->defer([this, args = std::string(args_json), reply]() mutable {
               // On warm_up()'s thread: the command itself runs on the caller's,
               // one at a time with the others there.
               impl_->post_to_caller([this, args = std::move(args), reply = std::move(reply)]() mutable {
                 if (impl_->shut_down) return reply(CommandReply{false, "the application is not running"});
                 impl_->dispatcher->dispatch(kFirstCommand, args, std::move(reply));
               });
             })) {
    // Answered once the read-ahead under way is done: the main loop goes on
    // meanwhile (serving the page's files), and the same answer is not
    // built twice.
    return;
  }
  impl_->dispatcher->dispatch(command, args_json, std::move(reply), ahead);
}

void Application::shutdown() {
  if (impl_->shut_down) return;
  impl_->shut_down = true;
  if (impl_->pool) impl_->pool->stop();
  if (impl_->state) {
    watcher::stop_watcher(*impl_->state->watch);
    // A running import stops before its next file.
    impl_->state->import.cancel->store(true);
    impl_->state->import.worker->join();
  }
  impl_->events->close();
}

}  // namespace chiplore::app
