// Carrying the page's answers from the GTK backend, on the main loop in the
// order they come, by the routes of answer_messages.hpp: small ones as
// script, large ones through sealed memory files (memfd) to
// page_extension.cpp in the web process.
#include <gio/gunixfdlist.h>

#include <cstring>
#include <string>

#include "answer_messages.hpp"
#include "gtk_host.hpp"
#include "memory_file.hpp"

namespace chiplore::webview {
namespace {

namespace msg = answer_messages;

// Above this size an answer travels in a memory file rather than as script
// source.
constexpr std::size_t kInlineReplyLimit = 64 * 1024;

// Sends `message` to the page's web process; with a descriptor (taken: it
// goes with the message) its memory file.
template <class Message>
void send_to_page(WebKitWebView* view, Message message, int fd = -1) {
  GUnixFDList* fds = fd >= 0 ? g_unix_fd_list_new_from_array(&fd, 1) : nullptr;
  WebKitUserMessage* sent = fds != nullptr ? webkit_user_message_new_with_fd_list(Message::kName, msg::pack(message), fds)
                                           : webkit_user_message_new(Message::kName, msg::pack(message));
  if (fds != nullptr) g_object_unref(fds);
  webkit_web_view_send_message_to_page(view, sent, nullptr, nullptr, nullptr);
}

}  // namespace

void GtkHost::page_reset() { ahead_sent_.clear(); }

void GtkHost::run_script(std::string script) {
  if (view_ == nullptr) return;
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void GtkHost::deliver_reply(std::uint64_t id, bool ok, std::string body, std::string_view deferred_member,
                            const std::optional<std::string>& ahead_order) {
  if (view_ == nullptr) return;
  if (ok && ahead_order) {
    ahead_sent_.erase(id);
    send_ahead_reply(id, body, *ahead_order);
    return;
  }
  // Parts sent for an answer that comes whole after all, or not at all.
  if (ahead_sent_.erase(id) != 0) send_parts_dropped(id);
  if (ok && extension_loaded_ && body.size() > kInlineReplyLimit && is_nul_free_utf8(body) &&
      send_in_memory_file(id, body, deferred_member)) {
    return;
  }
  run_script(reply_script(id, ok, body));
}

gboolean GtkHost::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
  if (std::strcmp(webkit_user_message_get_name(message), msg::kExtensionLoaded) != 0) return FALSE;
  static_cast<GtkHost*>(self)->extension_loaded_ = true;
  return TRUE;
}

std::string_view GtkHost::ahead_member() const {
  return extension_loaded_ && view_ != nullptr ? std::string_view(options_.ahead_member) : std::string_view();
}

// Each part goes at once, while the command goes on reading: the web
// process parses it meanwhile. A megabyte's file is written in well under a
// millisecond.
bool GtkHost::send_ahead(std::uint64_t id, std::string& part) {
  if (ahead_member().empty() || !is_nul_free_utf8(part)) return false;
  const auto file = write_memory_file<1>({{{part}}});
  if (!file) return false;
  send_to_page(view_, msg::ReplyPart{bridge_.page_epoch(), static_cast<double>(id), file->layout.sizes[0]}, file->fd);
  ahead_sent_.insert(id);
  return true;
}

// The answer with null in the list's place, then the list's order, in one
// file.
void GtkHost::send_ahead_reply(std::uint64_t id, const std::string& head, const std::string& order) {
  std::optional<WrittenFile<2>> file;
  if (is_nul_free_utf8(head) && is_nul_free_utf8(order)) file = write_memory_file<2>({{{head}, {order}}});
  if (!file) {
    send_parts_dropped(id);
    run_script(reply_script(id, false, "the answer cannot be handed to the page"));
    return;
  }
  const auto& [size, order_size] = file->layout.sizes;
  const msg::AheadReply reply{bridge_.page_epoch(), static_cast<double>(id), options_.ahead_member.c_str(), size,
                              order_size};
  send_to_page(view_, reply, file->fd);
}

void GtkHost::send_parts_dropped(std::uint64_t id) {
  send_to_page(view_, msg::PartsDropped{bridge_.page_epoch(), static_cast<double>(id)});
}

// A multi-megabyte answer is copied into its file on the main loop: at
// 50,000 entries that takes about 40 ms, a few percent of the start-up it
// lies on, and a writer thread of its own saved no more than that.
// With a deferred member the file holds two texts: the answer with null in
// place of that member's value, then the value.
bool GtkHost::send_in_memory_file(std::uint64_t id, const std::string& body, std::string_view deferred_member) {
  const std::string_view text(body);
  std::optional<DeferredMember> deferred;
  if (!deferred_member.empty()) deferred = find_top_level_member(text, deferred_member);
  if (deferred && deferred->begin < deferred->end && deferred->end <= text.size()) {
    const auto file = write_memory_file<2>(
        {{{text.substr(0, deferred->begin), "null", text.substr(deferred->end)},
          {text.substr(deferred->begin, deferred->end - deferred->begin)}}});
    if (!file) return false;
    const auto& [size, member_size] = file->layout.sizes;
    send_to_page(view_, msg::DeferredReply{static_cast<double>(id), size, deferred->name.c_str(), member_size},
                 file->fd);
    return true;
  }
  const auto file = write_memory_file<1>({{{text}}});
  if (!file) return false;
  send_to_page(view_, msg::WholeReply{static_cast<double>(id), file->layout.sizes[0]}, file->fd);
  return true;
}

}  // namespace chiplore::webview
