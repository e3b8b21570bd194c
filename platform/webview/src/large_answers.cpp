// Carrying the page's answers from the GTK backend, on the main loop in the
// order they come, by the routes of answer_messages.hpp: small ones as
// script, large ones through sealed memory files (memfd) to
// page_extension.cpp in the web process.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "answer_messages.hpp"
#include "gtk_host.hpp"

namespace chiplore::webview {
namespace {

namespace msg = answer_messages;

// Above this size an answer travels in a memory file rather than as script
// source.
constexpr std::size_t kInlineReplyLimit = 64 * 1024;

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The bytes go into a sealed memory file that the web process maps; only
// the descriptor travels with the message. A NUL byte after the text lets the
// web process parse the mapping in place. With a deferred member the file
// holds two texts: the answer with null in place of that member's value, then
// the value, each followed by a NUL.
std::optional<ReplyFile> write_reply_file(std::string_view text, const std::optional<DeferredMember>& deferred) {
  const int fd = memfd_create("chiplore-reply", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return std::nullopt;
  static constexpr std::string_view kNul("\0", 1);
  ReplyFile file;
  file.fd = fd;
  file.body_size = text.size();
  bool written = false;
  if (deferred && deferred->begin < deferred->end && deferred->end <= text.size()) {
    const std::string_view head = text.substr(0, deferred->begin);
    const std::string_view tail = text.substr(deferred->end);
    const std::string_view value = text.substr(deferred->begin, deferred->end - deferred->begin);
    file.deferred = deferred;
    file.answer_size = head.size() + 4 + tail.size();
    file.value_size = value.size();
    written = write_all(fd, head) && write_all(fd, "null") && write_all(fd, tail) && write_all(fd, kNul) &&
              write_all(fd, value) && write_all(fd, kNul);
  } else {
    written = write_all(fd, text) && write_all(fd, kNul);
  }
  if (!written) {
    close(fd);
    return std::nullopt;
  }
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return file;
}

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

void GtkHost::page_reset() {
  ++page_epoch_;
  ahead_sent_.clear();
}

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
  std::optional<ReplyFile> file = write_reply_file(part, std::nullopt);
  if (!file) return false;
  send_to_page(view_, msg::ReplyPart{page_epoch_, static_cast<double>(id), file->body_size}, file->fd);
  ahead_sent_.insert(id);
  return true;
}

// The answer with null in the list's place, then the list's order, each
// followed by a NUL, in one file.
void GtkHost::send_ahead_reply(std::uint64_t id, const std::string& head, const std::string& order) {
  std::optional<ReplyFile> file;
  if (is_nul_free_utf8(head) && is_nul_free_utf8(order)) {
    const std::string both = head + '\0' + order;
    file = write_reply_file(both, std::nullopt);
  }
  if (!file) {
    send_parts_dropped(id);
    run_script(reply_script(id, false, "the answer cannot be handed to the page"));
    return;
  }
  const msg::AheadReply reply{page_epoch_, static_cast<double>(id), options_.ahead_member.c_str(), head.size(),
                              order.size()};
  send_to_page(view_, reply, file->fd);
}

void GtkHost::send_parts_dropped(std::uint64_t id) {
  send_to_page(view_, msg::PartsDropped{page_epoch_, static_cast<double>(id)});
}

// A multi-megabyte answer is copied into its file on the main loop: at
// 50,000 entries that takes about 40 ms, a few percent of the start-up it
// lies on, and a writer thread of its own saved no more than that.
bool GtkHost::send_in_memory_file(std::uint64_t id, const std::string& body, std::string_view deferred_member) {
  std::optional<DeferredMember> deferred;
  if (!deferred_member.empty()) deferred = find_top_level_member(body, deferred_member);
  const std::optional<ReplyFile> file = write_reply_file(body, deferred);
  if (!file) return false;
  if (file->deferred) {
    const msg::DeferredReply reply{static_cast<double>(id), file->answer_size, file->deferred->name.c_str(),
                                   file->answer_size + 1, file->value_size};
    send_to_page(view_, reply, file->fd);
  } else {
    send_to_page(view_, msg::WholeReply{static_cast<double>(id), file->body_size}, file->fd);
  }
  return true;
}

}  // namespace chiplore::webview
