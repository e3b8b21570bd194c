/*
 * Carries out the page's commands and holds the table that ties each name to its thread, its
 * arguments and its body. A caller finds the entry with find_command, reads the arguments by the
 * entry's list, and runs the body, which works on the shared state in CommandContext and returns
 * JSON text or an error. Bodies fetch arguments by position, so a table row and its body must
 * change together. Commands that replace or clear stored data first make sure no import is storing
 * into it.
 */
#include "app/commands.hpp"

#include <chrono>

#include "app/answer_text.hpp"
#include "app/dashboard_in_parts.hpp"
#include "app/diagnostics.hpp"
#include "app/list_limits.hpp"
#include "app/watcher_restart.hpp"
#include "chiplore/json.hpp"
#include "db/accounting.hpp"
#include "db/backup.hpp"
#include "db/config_store.hpp"
#include "db/corrections.hpp"
#include "db/dashboard.hpp"
#include "db/hand_queries.hpp"
#include "db/import_log.hpp"
#include "ingest/import_gate.hpp"
#include "ingest/import_run.hpp"
#include "ingest/plan.hpp"
#include "models/dashboard.hpp"
#include "models/hand_rows.hpp"

namespace chiplore::app {
namespace {

using K = ArgKind;

// ---- The bodies, in table order ----------------------------------------------

Result<std::string> get_config(CommandContext& c, const Args&) { return answer(db::load_config(c.state.db)); }

// The answer is the configuration as it was passed in, written back to JSON, not a fresh read of
// the stored row. It is given only when both the save and the watcher's restart succeed.
Result<std::string> save_config(CommandContext& c, const Args& a) {
  const models::AppConfig& config = a.config(0);
  if (auto saved = db::save_config_row(c.state.db, config); !saved) return std::unexpected(std::move(saved.error()));
  // The configuration stays saved when the watcher cannot start.
  if (auto started = restart_watcher(c, config); !started) return std::unexpected(std::move(started.error()));
  return models::serialize_app_config(config);
}

// Plans from the configuration in the call, not the saved one, so the page can get an estimate for
// settings it has not stored. Only the plan's estimate is returned.
Result<std::string> estimate_import(CommandContext&, const Args& a) {
  auto plan = ingest::plan_import(a.config(0), a.options(1));
  if (!plan) return std::unexpected(std::move(plan.error()));
  return json::to_text(plan->estimate);
}

// Hands over the shared pointer to the event sink, not a reference as other bodies do, so the
// import can keep the sink beyond this call.
Result<std::string> start_import(CommandContext& c, const Args& a) {
  return answer(ingest::start_import(c.state.import, c.state.db, c.events, a.options(0)));
}

Result<std::string> cancel_import(CommandContext& c, const Args&) {
  return std::string(ingest::cancel_import(c.state.import) ? "true" : "false");
}

Result<std::string> get_import_progress(CommandContext& c, const Args&) {
  return json::to_text(ingest::get_import_progress(c.state.import));
}

// Tries three sources in turn: the answer read ahead at start-up, the answer with its list sent in
// parts, and a full build from the database. A kept answer wins even when the caller could take
// parts.
Result<std::string> get_dashboard(CommandContext& c, const Args&) {
  if (c.read_ahead && c.read_ahead->open()) {
    // The stamp and the current time let take decide whether the kept answer still serves. If it
    // gives nothing, control falls through to a fresh read.
    if (auto stamp = db::write_stamp(c.state.db)) {
      if (auto kept = c.read_ahead->take(*stamp, std::chrono::system_clock::now())) return std::move(*kept);
    } else {
      // Without a stamp the kept answer cannot be checked against the database, so it is given up
      // and the dashboard is read anew.
      c.read_ahead->close();
    }
  }
  if (c.ahead != nullptr && c.ahead->member == kEntryListMember && c.ahead->send) return dashboard_with_list_in_parts(c, *c.ahead);
  auto snapshot = db::build_dashboard(c.state.db);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  std::string text = models::serialize_dashboard(*snapshot);
  // Must follow the serialization, as the snapshot is moved away here and the text has to be
  // complete by then.
  models::free_in_background(std::move(*snapshot));
  return text;
}

Result<std::string> get_hands(CommandContext& c, const Args& a) {
  return answer(db::list_hands(c.state.db, hands_limit(a.optional_integer(0)), a.optional_text(1)));
}

Result<std::string> get_chip_history(CommandContext& c, const Args& a) {
  return answer(db::chip_history(c.state.db, a.text(0), chip_history_limit(a.optional_integer(1))));
}

Result<std::string> get_ev_timeline(CommandContext& c, const Args& a) {
  return answer(db::ev_timeline(c.state.db, ev_timeline_limit(a.optional_integer(0)), a.optional_text(1),
                                a.optional_text(2)));
}

// The import would go on storing into the cleared tables and report what it
// stored before the clear as well. The same goes for the watcher's file in
// hand, stored in several batches: the data is cleared only between files.
Result<std::string> clear_data(CommandContext& c, const Args&) {
  // One message for both refusals: the flag catches a running import before any pause is tried,
  // and the pause itself can still be denied.
  constexpr std::string_view refused = "cannot clear data while an import is running";
  if (c.state.import.running->load()) return fail(refused);
  // The lambda bounds the pause: it is held until clear_all_data has returned and released before
  // the update is announced.
  Result<void> cleared = [&]() -> Result<void> {
    const auto pause = ingest::pause_file_imports(c.state.db);
    if (!pause) return fail(refused);
    return db::clear_all_data(c.state.db);
  }();
  return answer_null_with_update(*c.events, std::move(cleared));
}

Result<std::string> adjust_tournament(CommandContext& c, const Args& a) {
  return answer_null_with_update(*c.events, db::adjust_tournament_row(c.state.db, a.adjustment(0)));
}

// The database layer's delete takes the "pre-delete-tournament" backup
// itself; taking another here would leave two copies of one delete.
Result<std::string> delete_tournament(CommandContext& c, const Args& a) {
  return answer_null_with_update(*c.events, db::delete_tournament_row(c.state.db, a.text(0), a.integer(1)));
}

Result<std::string> reset_tournament_from_import(CommandContext& c, const Args& a) {
  return answer_null_with_update(*c.events, db::reset_tournament_row(c.state.db, a.text(0), a.integer(1)));
}

Result<std::string> create_database_backup(CommandContext& c, const Args&) {
  auto path = db::create_backup(c.state.db, "manual");
  if (!path) return std::unexpected(std::move(path.error()));
  return maintenance_answer("Database backup created", *path);
}

Result<std::string> export_database(CommandContext& c, const Args& a) {
  // The absolute path of the file written, also for a relative target.
  auto path = db::backup_to(c.state.db, a.text(0));
  if (!path) return std::unexpected(std::move(path.error()));
  // The log entry and its outcome are secondary: the file is already written, so a failure to log
  // it is dropped and the export still succeeds.
  const std::string text = db::path_text(*path);
  (void)db::add_app_log(c.state.db, "info", "database-export", "database exported", text);
  return maintenance_answer("Database export created", *path);
}

// As for clear_data: a file half stored would be finished into the restored
// data. The pause ends before the watcher restarts, which waits for its thread.
Result<std::string> restore_database(CommandContext& c, const Args& a) {
  constexpr std::string_view refused = "cannot restore while an import is running";
  if (c.state.import.running->load()) return fail(refused);
  auto backup = [&]() -> Result<std::filesystem::path> {
    const auto pause = ingest::pause_file_imports(c.state.db);
    if (!pause) return fail(refused);
    return db::restore_from(c.state.db, a.text(0));
  }();
  if (!backup) return std::unexpected(std::move(backup.error()));
  // The restored data is live now: the page must reload whatever follows.
  announce_data_updated(*c.events);
  // Read after the restore, so the watcher follows the restored configuration. An error from here
  // on does not undo the restore.
  auto config = db::load_config(c.state.db);
  if (!config) return std::unexpected(std::move(config.error()));
  if (auto started = restart_watcher(c, *config); !started) return std::unexpected(std::move(started.error()));
  return maintenance_answer("Database restored", *backup);
}

// Here the log entry is the whole purpose, so its failure is returned, unlike in export_database.
// Absent or null details become nullopt, while an empty string is passed on as an empty view.
Result<std::string> log_client_error(CommandContext& c, const Args& a) {
  const auto& details = a.optional_text(3);
  auto logged = db::add_app_log(c.state.db, a.text(0), a.text(1), a.text(2),
                                details ? std::optional<std::string_view>(*details) : std::nullopt);
  if (!logged) return std::unexpected(std::move(logged.error()));
  return std::string("null");
}

Result<std::string> get_diagnostics_bundle(CommandContext& c, const Args& a) {
  // Redaction is on unless the call says false: an absent or null flag counts as true.
  return answer(diagnostics_bundle(c.state.db, c.data_dir, a.optional_text(0), a.optional_boolean(1).value_or(true)));
}

Result<std::string> recompute_accounting(CommandContext& c, const Args&) {
  auto count = db::recompute_all_accounting_dates(c.state.db);
  // Reached only after a successful recompute, and sent whatever the count, even 0. A failed emit
  // does not change the answer.
  if (!count) return std::unexpected(std::move(count.error()));
  (void)c.events->emit(ingest::kDataUpdatedEvent, "null");
  return json::to_text(*count);
}

}  // namespace

// Built on the first call and never changed after, so pointers to its entries stay valid. The
// order inside each argument list is the index the body uses: for get_ev_timeline, limit is 0,
// startDate 1 and endDate 2. The kind must match the accessor too, or std::get throws when the
// body runs.
const std::vector<Command>& command_table() {
  static const std::vector<Command> table{
      {"get_config", Runs::main, {}, get_config},
      {"save_config", Runs::task, {{"config", K::config}}, save_config},
      {"estimate_import", Runs::main, {{"config", K::config}, {"options", K::options}}, estimate_import},
      {"start_import", Runs::main, {{"options", K::options}}, start_import},
      {"cancel_import", Runs::main, {}, cancel_import},
      {"get_import_progress", Runs::main, {}, get_import_progress},
      {"get_dashboard", Runs::main, {}, get_dashboard},
      {"get_hands", Runs::main, {{"limit", K::optional_integer}, {"search", K::optional_text}}, get_hands},
      {"get_chip_history", Runs::main, {{"tournamentId", K::text}, {"limit", K::optional_integer}}, get_chip_history},
      {"get_ev_timeline", Runs::main,
       {{"limit", K::optional_integer}, {"startDate", K::optional_text}, {"endDate", K::optional_text}},
       get_ev_timeline},
      {"clear_data", Runs::main, {}, clear_data},
      {"adjust_tournament", Runs::main, {{"adjustment", K::adjustment}}, adjust_tournament},
      {"delete_tournament", Runs::main, {{"tournamentId", K::text}, {"entryNumber", K::integer}}, delete_tournament},
      {"reset_tournament_from_import", Runs::main, {{"tournamentId", K::text}, {"entryNumber", K::integer}},
       reset_tournament_from_import},
      {"create_database_backup", Runs::main, {}, create_database_backup},
      {"export_database", Runs::main, {{"targetPath", K::text}}, export_database},
      {"restore_database", Runs::main, {{"sourcePath", K::text}}, restore_database},
      {"log_client_error", Runs::main,
       {{"level", K::text}, {"source", K::text}, {"message", K::text}, {"details", K::optional_text}},
       log_client_error},
      {"get_diagnostics_bundle", Runs::main, {{"clientContext", K::optional_text}, {"redacted", K::optional_boolean}},
       get_diagnostics_bundle},
      {"recompute_accounting", Runs::task, {}, recompute_accounting},
  };
  return table;
}

// The pointer leads into the static table, so the caller may keep it and must not free it.
const Command* find_command(std::string_view name) {
  for (const Command& command : command_table()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace chiplore::app
