// How a command's answer reaches the page, and the messages that carry the
// large ones between the host (large_answers.cpp) and the web-process
// extension (page_extension.cpp). Both sides read the names and layouts
// here. The routes, in the order the host tries them:
//
// Route            | Taken when           | What travels          | Parsed by
// -----------------+----------------------+-----------------------+-------------------------
// list sent ahead  | the page's own       | each part of the list | the extension: each part
// (ReplyPart, then | get_dashboard, once  | (a JSON array of whole| as it comes (list_memory
// AheadReply;      | the extension is     | entries, about a MB)  | .cpp), then the answer,
// PartsDropped     | loaded               | in a file of its own  | the list joined in order
// when not wanted) |                      | while it is read; then| (parse_in_parts.cpp)
//                  |                      | one file: the answer, |
//                  |                      | null in the list's    |
//                  |                      | place, and the order  |
// memory file with | a larger answer whose| one file: the answer, | the extension: the answer
// a deferred member| request defers a     | null in the member's  | at once, the member when
// (DeferredReply)  | top-level member (the| place, then the       | the page first reads it
//                  | bridge's prefetched  | member's value        |
//                  | dashboard, its list) |                       |
// whole memory file| any other answer over| one file: the answer  | the extension, in place
// (WholeReply)     | 64 KiB               |                       | from the mapping
// script call      | a failure; an answer | reply_script: the     | the page's script engine,
//                  | up to 64 KiB; one not| answer as script      | as source
//                  | well-formed UTF-8    | source                |
//                  | free of NUL; before  |                       |
//                  | the extension is     |                       |
//                  | loaded; a file that  |                       |
//                  | cannot be written    |                       |
//
// Every memory file is a sealed memfd whose descriptor travels with the
// message; each text in it is followed by a NUL byte, so the web process
// parses the mapping in place. The extension announces itself with
// kExtensionLoaded when the page is created.
#pragma once

#include <glib.h>

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace chiplore::webview::answer_messages {

// Web process to host, when the page is created: large answers may go by file.
inline constexpr char kExtensionLoaded[] = "chiplore.extension-loaded";

// Each message below: its name, its parameters' type (in the order of its
// fields) and its fields. A text field read from a message points into the
// message's parameters.

// The answer alone: the file holds its `size` bytes and a NUL.
struct WholeReply {
  static constexpr char kName[] = "chiplore.reply";
  static constexpr char kType[] = "(dt)";
  double id = 0;
  guint64 size = 0;
  auto fields() { return std::tie(id, size); }
};

// The answer (`size` bytes, with null as the value of `member`), a NUL, then
// from `offset` the member's value (`member_size` bytes) and a NUL.
struct DeferredReply {
  static constexpr char kName[] = "chiplore.reply-deferred";
  static constexpr char kType[] = "(dtstt)";
  double id = 0;
  guint64 size = 0;
  const char* member = "";
  guint64 offset = 0;
  guint64 member_size = 0;
  auto fields() { return std::tie(id, size, member, offset, member_size); }
};

// One part of request `id`'s list, sent while its command runs: `size` bytes
// (a JSON array of whole elements) and a NUL. `epoch` is the host's count of
// pages: parts of an earlier page are let go.
struct ReplyPart {
  static constexpr char kName[] = "chiplore.reply-part";
  static constexpr char kType[] = "(tdt)";
  guint64 epoch = 0;
  double id = 0;
  guint64 size = 0;
  auto fields() { return std::tie(epoch, id, size); }
};

// The answer whose list went ahead: `size` bytes with null as the value of
// `member`, a NUL, then the list's order (`order_size` bytes: for each
// element its place among the parts' elements joined) and a NUL.
struct AheadReply {
  static constexpr char kName[] = "chiplore.reply-ahead";
  static constexpr char kType[] = "(tdstt)";
  guint64 epoch = 0;
  double id = 0;
  const char* member = "";
  guint64 size = 0;
  guint64 order_size = 0;
  auto fields() { return std::tie(epoch, id, member, size, order_size); }
};

// Request `id`'s parts are not wanted: its answer comes another way or not
// at all. No file.
struct PartsDropped {
  static constexpr char kName[] = "chiplore.reply-parts-dropped";
  static constexpr char kType[] = "(td)";
  guint64 epoch = 0;
  double id = 0;
  auto fields() { return std::tie(epoch, id); }
};

// The message's parameters (a floating reference).
template <class Message>
GVariant* pack(Message message) {
  return std::apply([](auto... field) { return g_variant_new(Message::kType, field...); }, message.fields());
}

// The message that `params` are; nullopt unless they have exactly its type.
template <class Message>
std::optional<Message> read_params(GVariant* params) {
  if (params == nullptr || !g_variant_is_of_type(params, G_VARIANT_TYPE(Message::kType))) return std::nullopt;
  std::string format;  // texts are read in place
  for (const char c : std::string_view(Message::kType)) format += c == 's' ? "&s" : std::string(1, c);
  Message message;
  std::apply([&](auto&... field) { g_variant_get(params, format.c_str(), &field...); }, message.fields());
  return message;
}

}  // namespace chiplore::webview::answer_messages
