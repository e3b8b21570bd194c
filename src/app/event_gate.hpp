// The one way events leave the back end. It forwards to the host's sink
// until closed, and swallows every failure of a send: an event that cannot
// be delivered changes nothing for the command or the task that sent it.
#pragma once

#include <atomic>
#include <string_view>

#include "ingest/event_sink.hpp"

namespace chiplore::app {

class EventGate : public ingest::EventSink {
 public:
  explicit EventGate(ingest::EventSink& target) : target_(target) {}

  Result<void> emit(std::string_view event, std::string_view payload_json) override;

  // From here on nothing reaches the host's sink.
  void close() noexcept { open_.store(false); }

 private:
  ingest::EventSink& target_;
  std::atomic<bool> open_{true};
};

}  // namespace chiplore::app
