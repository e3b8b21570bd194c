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
// Every route ends in the page's bridge object (kBridgeObject,
// page_names.hpp): the script call and the extension both complete the
// request with its method kCompleteRequest (id, ok, value).
//
// Every memory file is a sealed memfd whose descriptor travels with the
// message, laid out as its message's FileLayout says: its texts one after
// the other, each followed by a NUL byte, so the web process parses the
// mapping in place (memory_file.hpp writes and maps them). The extension
// announces itself with kExtensionLoaded when the page is created.
#pragma once

#include <glib.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "page_names.hpp"

namespace chiplore::webview::answer_messages {

// Web process to host, when the page is created: large answers may go by file.
inline constexpr char kExtensionLoaded[] = "chiplore.extension-loaded";

// The texts of a memory file, by their sizes (NULs not counted): text i
// starts after the texts before it and their NULs, and is followed by its
// own NUL.
template <std::size_t N>
struct FileLayout {
  std::array<guint64, N> sizes{};

  guint64 start(std::size_t i) const {
    guint64 at = 0;
    for (std::size_t k = 0; k < i; ++k) at += sizes[k] + 1;
    return at;
  }
  // Where text i's NUL is.
  guint64 terminator(std::size_t i) const { return start(i) + sizes[i]; }
  // The file's length; nullopt when it is more than a mapping can hold.
  std::optional<gsize> length() const {
    guint64 total = 0;
    for (const guint64 size : sizes) {
      if (size >= G_MAXSIZE - total) return std::nullopt;
      total += size + 1;
    }
    return static_cast<gsize>(total);
  }
};

// Each message below: its name, its parameters' type (in the order of its
// fields) and its fields, and, for one that comes with a memory file, the
// file's layout. A text field read from a message points into the message's
// parameters.

// The answer alone: one text of `size` bytes.
struct WholeReply {
  static constexpr char kName[] = "chiplore.reply";
  static constexpr char kType[] = "(dt)";
  double id = 0;
  guint64 size = 0;
  auto fields() { return std::tie(id, size); }
  FileLayout<1> layout() const { return {{size}}; }
};

// Two texts: the answer (`size` bytes, with null as the value of `member`),
// then the member's value (`member_size` bytes).
struct DeferredReply {
  static constexpr char kName[] = "chiplore.reply-deferred";
  static constexpr char kType[] = "(dtst)";
  double id = 0;
  guint64 size = 0;
  const char* member = "";
  guint64 member_size = 0;
  auto fields() { return std::tie(id, size, member, member_size); }
  FileLayout<2> layout() const { return {{size, member_size}}; }
};

// One part of request `id`'s list, sent while its command runs: one text of
// `size` bytes, a JSON array of whole elements. `epoch` is the host's count
// of pages (Bridge::page_epoch): parts of an earlier page are let go.
struct ReplyPart {
  static constexpr char kName[] = "chiplore.reply-part";
  static constexpr char kType[] = "(tdt)";
  guint64 epoch = 0;
  double id = 0;
  guint64 size = 0;
  auto fields() { return std::tie(epoch, id, size); }
  FileLayout<1> layout() const { return {{size}}; }
};

// The answer whose list went ahead, two texts: the answer (`size` bytes
// with null as the value of `member`), then the list's order (`order_size`
// bytes: for each element its place among the parts' elements joined).
struct AheadReply {
  static constexpr char kName[] = "chiplore.reply-ahead";
  static constexpr char kType[] = "(tdstt)";
  guint64 epoch = 0;
  double id = 0;
  const char* member = "";
  guint64 size = 0;
  guint64 order_size = 0;
  auto fields() { return std::tie(epoch, id, member, size, order_size); }
  FileLayout<2> layout() const { return {{size, order_size}}; }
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
