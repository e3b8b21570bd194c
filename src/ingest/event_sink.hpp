// Where the import and the watcher send their events for the page: an event
// name and its JSON payload text. The shell connects it to the window; a
// failure to deliver is the sender's to ignore.
#pragma once

#include <string_view>

#include "chiplore/error.hpp"

namespace chiplore::ingest {

inline constexpr std::string_view kImportProgressEvent = "import-progress";
inline constexpr std::string_view kDataUpdatedEvent = "data-updated";

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Called from the import's and the watcher's threads. It must hand the
  // event over without waiting for the main thread: restarting the watcher
  // there waits for the watcher thread.
  virtual Result<void> emit(std::string_view event, std::string_view payload_json) = 0;
};

}  // namespace chiplore::ingest
