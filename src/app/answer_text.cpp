/*
 * Builds the answers for maintenance commands and for commands that changed data, and sends the
 * update event.
 */
#include "app/answer_text.hpp"

#include "db/import_log.hpp"
#include "models/import_records.hpp"

namespace chiplore::app {

Result<std::string> maintenance_answer(std::string_view message, const std::filesystem::path& path) {
  return json::to_text(models::MaintenanceResult{std::string(message), db::path_text(path)});
}

void announce_data_updated(ingest::EventSink& events) {
  // Static, so the unchanging text is built only once.
  static const std::string all_zero_summary = json::to_text(models::ImportSummary{});
  (void)events.emit(ingest::kDataUpdatedEvent, all_zero_summary);
}

Result<std::string> answer_null_with_update(ingest::EventSink& events, Result<void> done) {
  // Leaves before the event, so a failed command announces nothing.
  if (!done) return std::unexpected(std::move(done.error()));
  announce_data_updated(events);
  return std::string("null");
}

}  // namespace chiplore::app
