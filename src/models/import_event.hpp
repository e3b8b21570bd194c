// One entry of the import event feed, sent to the page with camelCase keys:
// {"id":1,"at":"...","kind":"hand_history","path":"...","status":"ok","message":"..."}
#pragma once

#include <cstdint>
#include <string>

#include "chiplore/json.hpp"

namespace chiplore::models {

struct ImportEvent {
  std::int64_t id = 0;
  std::string at;
  std::string kind;
  std::string path;
  std::string status;
  std::string message;

  bool operator==(const ImportEvent&) const = default;
};

void write_import_event(json::Writer& writer, const ImportEvent& event);
void write_json(json::Writer& writer, const ImportEvent& event);

}  // namespace chiplore::models
