/*
 * Writes an import event as one JSON object with its keys in the struct's field order; write_json
 * forwards to write_import_event, so both names give the same text.
 */
#include "models/import_event.hpp"

namespace chiplore::models {

void write_import_event(json::Writer& w, const ImportEvent& e) {
  w.object([&] {
    w.field("id", e.id)
        .field("at", e.at)
        .field("kind", e.kind)
        .field("path", e.path)
        .field("status", e.status)
        .field("message", e.message);
  });
}

void write_json(json::Writer& writer, const ImportEvent& event) { write_import_event(writer, event); }

}  // namespace chiplore::models
