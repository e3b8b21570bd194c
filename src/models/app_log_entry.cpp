/*
 * Writes one log entry as a JSON object, its keys in the order of the struct's fields.
 */
#include "models/app_log_entry.hpp"

namespace chiplore::models {

void write_json(json::Writer& w, const AppLogEntry& e) {
  w.object([&] {
    w.field("id", e.id)
        .field("at", e.at)
        .field("level", e.level)
        .field("source", e.source)
        .field("message", e.message)
        .field("details", e.details);
  });
}

}  // namespace chiplore::models
