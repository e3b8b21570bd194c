#include "app/event_gate.hpp"

namespace chiplore::app {

Result<void> EventGate::emit(std::string_view event, std::string_view payload_json) {
  if (!open_.load()) return {};
  try {
    (void)target_.emit(event, payload_json);
  } catch (...) {
    // A host that throws is a failed send like any other.
  }
  return {};
}

}  // namespace chiplore::app
