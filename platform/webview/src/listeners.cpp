// The page's event listeners, kept on the main loop.
#include <utility>

#include "webview/bridge.hpp"

namespace chiplore::webview {

std::uint64_t Listeners::add(std::string event, std::uint64_t handler) {
  // Each call takes a new id, so the same event and handler added twice stand as two listeners.
  const std::uint64_t id = next_id_++;
  by_id_[id] = Listener{std::move(event), handler};
  return id;
}

void Listeners::remove(std::string_view event, std::uint64_t event_id) {
  auto it = by_id_.find(event_id);
  // The event has to match too: an id given with another event's name removes nothing.
  if (it != by_id_.end() && it->second.event == event) by_id_.erase(it);
}

std::vector<std::uint64_t> Listeners::of(std::string_view event) const {
  std::vector<std::uint64_t> ids;
  for (const auto& [id, listener] : by_id_) {
    if (listener.event == event) ids.push_back(id);
  }
  return ids;
}

}  // namespace chiplore::webview
