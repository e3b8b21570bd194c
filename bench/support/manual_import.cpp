/*
 * Blocks the caller for one whole import and times it; the configuration is saved before the clock
 * starts, so that write is not counted.
 */
#include "support/manual_import.hpp"

#include <chrono>

#include "db/config_store.hpp"
#include "ingest/import_run.hpp"
#include "support/die.hpp"

namespace chiplore::bench {

ManualImport run_manual_import(const db::Database& db, const std::string& hero, const std::string& hh,
                               const std::string& ts, const std::string& range,
                               std::shared_ptr<ingest::EventSink> sink) {
  models::AppConfig config = models::default_app_config();
  config.hero_name = hero;
  config.hand_history_dir = hh;
  config.tournament_summary_dir = ts;
  config.watcher_enabled = false;
  must(db::save_config_row(db, config), "save config");
  ingest::ImportState state = ingest::new_import_state();
  const auto start = std::chrono::steady_clock::now();
  // Inside the timed span, so work done before this call returns counts too.
  if (auto estimate = ingest::start_import(state, db, std::move(sink), models::ImportOptions{range, {}, {}, {}});
      !estimate) {
    die(estimate.error().message());
  }
  // Without this wait the clock and the progress below could be read mid-import.
  state.worker->join();
  ManualImport out;
  // Fractional seconds: 1500 ms gives 1.5.
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.done = ingest::get_import_progress(state);
  return out;
}

}  // namespace chiplore::bench
