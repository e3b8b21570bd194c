// The answers and events on their way to the page, in the order they were
// made, from any thread; sent on the main loop once the page is ready.
#include <mutex>
#include <utility>

#include "webview/bridge.hpp"

namespace chiplore::webview {

void Bridge::queue_reply(std::uint64_t epoch, std::uint64_t id, CommandReply reply,
                         std::string deferred_member) {
  std::lock_guard lock(mutex_);
  Outgoing o;
  o.epoch = epoch;
  o.id = id;
  o.ok = reply.ok;
  o.body = std::move(reply.body);
  if (o.ok) {
    o.deferred_member = std::move(deferred_member);
    o.ahead_order = std::move(reply.ahead_order);
  }
  outbox_.push_back(std::move(o));
}

void Bridge::emit(std::string_view event, std::string_view payload_json) {
  {
    std::lock_guard lock(mutex_);
    Outgoing o;
    o.is_event = true;
    o.name = std::string(event);
    o.body = std::string(payload_json);
    outbox_.push_back(std::move(o));
  }
  backend_.wake();
}

void Bridge::drain() {
  if (!page_ready_) return;
  std::deque<Outgoing> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(outbox_);
  }
  for (Outgoing& o : batch) {
    if (o.is_event) {
      const std::vector<std::uint64_t> ids = listeners_.of(o.name);
      if (!ids.empty()) backend_.run_script(event_script(o.name, ids, o.body));
    } else if (o.epoch == page_epoch_) {
      backend_.deliver_reply(o.id, o.ok, std::move(o.body), o.deferred_member, o.ahead_order);
    }
  }
}

}  // namespace chiplore::webview
