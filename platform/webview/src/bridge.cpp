// The bridge's own state: which page it serves, when its commands may run,
// and what a new page starts with.
#include "webview/bridge.hpp"

#include <cstdio>
#include <utility>

namespace chiplore::webview {

Bridge::Bridge(BridgeBackend& backend, std::string token, std::string app_origin)
    : backend_(backend), token_(std::move(token)), app_origin_(std::move(app_origin)) {}

void Bridge::on_page_message(std::string_view text, std::string_view page_uri) {
  if (origin_of(page_uri) != app_origin_) {
    std::fprintf(stderr, "chiplore: ignored a bridge message from %.*s\n", static_cast<int>(origin_of(page_uri).size()),
                 origin_of(page_uri).data());
    return;
  }
  auto msg = parse_page_message(text);
  if (!msg) {
    // Without the token we cannot tell our page from another frame: an
    // answer goes back only to a request whose header we could read.
    std::fprintf(stderr, "chiplore: %s\n", msg.error().message.c_str());
    if (msg.error().id && text.find(token_) != std::string_view::npos) {
      queue_reply(page_epoch_, *msg.error().id, CommandReply{false, msg.error().message});
      backend_.wake();
    }
    return;
  }
  if (msg->token != token_) {
    std::fprintf(stderr, "chiplore: ignored a bridge message from another frame\n");
    return;
  }
  if (msg->kind == PageMessage::Kind::ready) {
    // The page's script has started: what was queued for it can go.
    if (page_ready_) on_page_reset();
    page_ready_ = true;
    backend_.wake();
    return;
  }
  if (!commands_open_) {
    held_.push_back(std::move(*msg));
    return;
  }
  dispatch(std::move(*msg));
}

void Bridge::on_page_reset() {
  page_ready_ = false;
  ++page_epoch_;
  listeners_.clear();
  held_.clear();
  backend_.page_reset();
}

void Bridge::set_command_handler(CommandHandler handler) {
  if (!handler) {
    handler_ = nullptr;
    return;
  }
  handler_ = [h = std::move(handler)](std::string_view command, std::string_view args, ReplyFn reply, ListPartSink*) {
    h(command, args, std::move(reply));
  };
}

void Bridge::open_commands() {
  commands_open_ = true;
  std::vector<PageMessage> held = std::move(held_);
  held_.clear();
  for (PageMessage& m : held) dispatch(std::move(m));
}

}  // namespace chiplore::webview
