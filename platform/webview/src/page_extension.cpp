// The web-process half of the GTK backend: a WebKit web extension that hands
// a large answer to the page as a parsed value. The host writes the JSON,
// followed by a NUL byte, into a sealed memory file (memfd) and sends only its
// descriptor; here it is mapped and parsed in place by the script engine's
// JSON parser, straight from the UTF-8 bytes, and the value goes to the
// bridge. The text is never copied into the page's heap, decoded into a
// script string, nor passed through script source. Without the extension the
// host carries answers the ordinary way.
//
// An answer may come with one deferred member: the file then holds the
// answer with null in that member's place, and the member's value as a
// second text. The answer is parsed at once; the member becomes a property
// that parses its text on first read and then stands as a plain value.
//
// A long list can also come ahead of its answer, in parts, while the host
// is still reading it: each part (a JSON array of whole elements, in the
// order the host read them) is parsed as it arrives and kept; the answer
// then comes with null in the list's place and the list's order, and the
// kept elements are put in that order into the answer's member. An element
// whose text is byte for byte that of an element of the last list that came
// whole is given as that element's value (see list_memory.hpp): from one
// reload to the next, only the entries that changed are parsed.
#include <webkit2/webkit-web-extension.h>

#include <optional>
#include <string_view>
#include <utility>

#include "answer_messages.hpp"
#include "lists_ahead.hpp"
#include "memory_file.hpp"
#include "page_names.hpp"
#include "parse_in_parts.hpp"

namespace {

namespace msg = chiplore::webview::answer_messages;
using chiplore::webview::ListsAhead;
using chiplore::webview::MappedFile;
using chiplore::webview::map_memory_file;

// The main frame is where the bridge lives; its getter is marked deprecated
// in newer WebKitGTK but stays the 4.1 way to reach the frame.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// Resolves request `id` in the bridge with the value, or rejects it with
// `error` when there is none.
void complete_request(JSCContext* context, JSCValue* bridge, double id, JSCValue* value, const char* error) {
  JSCValue* r = value != nullptr
                    ? jsc_value_object_invoke_method(bridge, chiplore::webview::kCompleteRequest, G_TYPE_DOUBLE, id,
                                                     G_TYPE_BOOLEAN, TRUE, JSC_TYPE_VALUE, value, G_TYPE_NONE)
                    : jsc_value_object_invoke_method(bridge, chiplore::webview::kCompleteRequest, G_TYPE_DOUBLE, id,
                                                     G_TYPE_BOOLEAN, FALSE, G_TYPE_STRING, error, G_TYPE_NONE);
  if (r != nullptr) g_object_unref(r);
  jsc_context_clear_exception(context);
}

// Resolves request `id` with `value`, or, without one, rejects it with
// "unreadable answer: " and `error`, else the context's exception.
void complete_with_answer(JSCContext* context, JSCValue* bridge, double id, JSCValue* value, const char* error) {
  if (value != nullptr) {
    complete_request(context, bridge, id, value, nullptr);
    return;
  }
  JSCException* exception = jsc_context_get_exception(context);
  gchar* text = g_strdup_printf("unreadable answer: %s", error != nullptr       ? error
                                                         : exception != nullptr ? jsc_exception_get_message(exception)
                                                                                : "no value");
  jsc_context_clear_exception(context);
  complete_request(context, bridge, id, nullptr, text);
  g_free(text);
}

// The mapped file of an answer whose deferred member (its second text) is not
// read yet.
struct DeferredText {
  std::optional<MappedFile<2>> file;
  const char* member() const { return file->text(1); }
};

void free_deferred(gpointer p) { delete static_cast<DeferredText*>(p); }

// Called by the property's getter, once: the value, its mapping let go.
JSCValue* parse_deferred(gpointer p) {
  auto* d = static_cast<DeferredText*>(p);
  JSCContext* context = jsc_context_get_current();
  if (!d->file) {
    jsc_context_throw(context, "unreadable answer: the deferred part was already read");
    return nullptr;
  }
  JSCValue* value = jsc_value_new_from_json(context, d->member());
  if (value == nullptr) {
    JSCException* exception = jsc_context_get_exception(context);
    gchar* text = g_strdup_printf("unreadable answer: %s",
                                  exception != nullptr ? jsc_exception_get_message(exception) : "no value");
    jsc_context_clear_exception(context);
    jsc_context_throw(context, text);
    g_free(text);
    return nullptr;
  }
  d->file.reset();
  return value;
}

// Makes `name` of `target` a property that parses on first read and is a
// plain, writable value from then on (also when written before it is read).
constexpr char kDefineDeferred[] = R"JS((target, name, parse) => {
  let parsed = false;
  let value;
  const store = (v) => {
    parsed = true;
    value = v;
    try {
      Object.defineProperty(target, name, { value: v, writable: true, enumerable: true, configurable: true });
    } catch {
      // A frozen answer keeps the accessor, which answers with the value from now on.
    }
    return v;
  };
  Object.defineProperty(target, name, { get: () => (parsed ? value : store(parse())), set: store, enumerable: true, configurable: true });
})JS";

// Puts the deferred member on `value`; false when it cannot, the text left
// with `deferred` for the caller to let go.
bool define_deferred(JSCContext* context, JSCValue* value, const char* name, DeferredText* deferred) {
  if (!jsc_value_is_object(value) || jsc_value_is_array(value)) return false;
  JSCValue* define = jsc_context_evaluate(context, kDefineDeferred, -1);
  if (define == nullptr || !jsc_value_is_function(define)) {
    if (define != nullptr) g_object_unref(define);
    jsc_context_clear_exception(context);
    return false;
  }
  JSCValue* parse = jsc_value_new_function(context, "parse", G_CALLBACK(parse_deferred), deferred, free_deferred,
                                           JSC_TYPE_VALUE, 0);
  JSCValue* done = jsc_value_function_call(define, JSC_TYPE_VALUE, value, G_TYPE_STRING, name, JSC_TYPE_VALUE, parse,
                                           G_TYPE_NONE);
  const bool ok = done != nullptr && jsc_context_get_exception(context) == nullptr;
  if (done != nullptr) g_object_unref(done);
  g_object_unref(parse);  // the getter holds the function, and the function the text
  g_object_unref(define);
  jsc_context_clear_exception(context);
  return ok;
}

// The page's script context and its bridge object, let go with the scope.
struct PageBridge {
  JSCContext* context;
  JSCValue* global;
  JSCValue* bridge;

  explicit PageBridge(WebKitWebPage* page)
      : context(webkit_frame_get_js_context(webkit_web_page_get_main_frame(page))),
        global(jsc_context_get_global_object(context)),
        bridge(jsc_value_object_get_property(global, chiplore::webview::kBridgeObject)) {}
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;
  ~PageBridge() {
    g_object_unref(bridge);
    g_object_unref(global);
    g_object_unref(context);
  }
  // False when the page has no bridge (yet): no request is completed then.
  bool present() const { return jsc_value_is_object(bridge); }
};

// `json` is the answer's text, NUL-terminated and checked by the host to be
// well-formed UTF-8; without it the request fails with `error`. With
// `deferred`, the member `deferred_name` of the answer is parsed from its
// text when first read; `deferred` is then owned here.
void deliver(WebKitWebPage* page, double id, const char* json, const char* error,
             const char* deferred_name = nullptr, DeferredText* deferred = nullptr) {
  const PageBridge page_bridge(page);
  JSCContext* context = page_bridge.context;
  if (page_bridge.present()) {
    jsc_context_clear_exception(context);
    JSCValue* value = json != nullptr ? jsc_value_new_from_json(context, json) : nullptr;
    if (value != nullptr && deferred != nullptr) {
      if (define_deferred(context, value, deferred_name, deferred)) {
        deferred = nullptr;  // the property's parse function has it now
      } else {
        // No place for it deferred: parsed now and set as a plain member.
        JSCValue* member = jsc_value_new_from_json(context, deferred->member());
        if (member != nullptr) {
          jsc_value_object_set_property(value, deferred_name, member);
          g_object_unref(member);
        } else {
          g_object_unref(value);
          value = nullptr;
        }
      }
    }
    complete_with_answer(context, page_bridge.bridge, id, value, json == nullptr ? error : nullptr);
    if (value != nullptr) g_object_unref(value);
  }
  if (deferred != nullptr) free_deferred(deferred);
}

// The lists sent ahead, and the last one put together. The web process
// handles its messages on its main thread only.
ListsAhead& lists_ahead() {
  static auto* lists = new ListsAhead;  // outlives the script engine at exit
  return *lists;
}

using Whole = std::expected<MappedFile<1>, const char*>;
using Pair = std::expected<MappedFile<2>, const char*>;

void on_reply(WebKitWebPage* page, const msg::WholeReply& reply, const Whole& file) {
  deliver(page, reply.id, file ? file->text(0) : nullptr, file ? nullptr : file.error());
}

void on_deferred_reply(WebKitWebPage* page, const msg::DeferredReply& reply, Pair file) {
  if (!file) {
    deliver(page, reply.id, nullptr, file.error());
    return;
  }
  auto* deferred = new DeferredText{std::move(*file)};
  deliver(page, reply.id, deferred->file->text(0), nullptr, reply.member, deferred);
}

void on_part(WebKitWebPage* page, const msg::ReplyPart& part, const Whole& file) {
  JSCContext* context = webkit_frame_get_js_context(webkit_web_page_get_main_frame(page));
  lists_ahead().add_part(context, part.epoch, part.id,
                         file ? std::optional<std::string_view>(file->view(0)) : std::nullopt);
  g_object_unref(context);
}

void on_ahead_reply(WebKitWebPage* page, const msg::AheadReply& reply, const Pair& file) {
  ListsAhead::Parts parts = lists_ahead().take(reply.epoch, reply.id);
  const char* error = !file ? file.error() : parts.broken ? "a part of the list cannot be read" : nullptr;
  const PageBridge page_bridge(page);
  JSCContext* context = page_bridge.context;
  if (!page_bridge.present()) return;
  jsc_context_clear_exception(context);
  JSCValue* answer = nullptr;
  if (error == nullptr) {
    JSCValue* head = jsc_value_new_from_json(context, file->text(0));
    JSCValue* order = head != nullptr ? jsc_value_new_from_json(context, file->text(1)) : nullptr;
    if (order != nullptr) answer = chiplore::webview::join_list_in_order(context, head, reply.member, parts.values, order);
    if (order != nullptr) g_object_unref(order);
    if (head != nullptr) g_object_unref(head);
  }
  complete_with_answer(context, page_bridge.bridge, reply.id, answer, error);
  if (answer != nullptr) {
    lists_ahead().keep(context, reply.epoch, parts);
    g_object_unref(answer);
  }
}

// The descriptor of a message's memory file, -1 when it came without one.
int file_of(WebKitUserMessage* message) {
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  return fds != nullptr ? g_unix_fd_list_get(fds, 0, nullptr) : -1;
}

// A message of type Reply with its memory file: the file mapped and checked
// as the message lays it out (`without_file` when the message came with
// none), both handed to `handle`. A message that is not of its type is let
// go.
template <class Reply, class Handle>
gboolean take_with_file(WebKitWebPage* page, WebKitUserMessage* message, const char* without_file, Handle handle) {
  const auto reply = msg::read_params<Reply>(webkit_user_message_get_parameters(message));
  if (!reply) return TRUE;
  const int fd = file_of(message);
  if (fd < 0) {
    handle(page, *reply, std::unexpected(without_file));
  } else {
    handle(page, *reply, map_memory_file(fd, reply->layout()));
  }
  return TRUE;
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  using chiplore::webview::kFileUnreadable;
  const std::string_view kind = webkit_user_message_get_name(message);
  if (kind == msg::PartsDropped::kName) {
    if (const auto dropped = msg::read_params<msg::PartsDropped>(webkit_user_message_get_parameters(message))) {
      lists_ahead().drop(dropped->epoch, dropped->id);
    }
    return TRUE;
  }
  // Without a descriptor a part is lost, and the answer its list was for
  // fails.
  if (kind == msg::ReplyPart::kName) return take_with_file<msg::ReplyPart>(page, message, kFileUnreadable, on_part);
  if (kind == msg::AheadReply::kName) {
    return take_with_file<msg::AheadReply>(page, message, kFileUnreadable, on_ahead_reply);
  }
  if (kind == msg::WholeReply::kName) return take_with_file<msg::WholeReply>(page, message, "no memory file", on_reply);
  if (kind == msg::DeferredReply::kName) {
    return take_with_file<msg::DeferredReply>(page, message, "no memory file", on_deferred_reply);
  }
  return FALSE;
}

// A new document in the main frame has a new script context: the last list
// belongs to the one before and goes with it.
void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  if (webkit_frame_is_main_frame(frame)) lists_ahead().forget_last_list();
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect_data(page, "user-message-received", G_CALLBACK(on_message), nullptr, nullptr, GConnectFlags(0));
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(msg::kExtensionLoaded, nullptr), nullptr, nullptr, nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect_data(extension, "page-created", G_CALLBACK(on_page_created), nullptr, nullptr, GConnectFlags(0));
  g_signal_connect_data(webkit_script_world_get_default(), "window-object-cleared",
                        G_CALLBACK(on_window_object_cleared), nullptr, nullptr, GConnectFlags(0));
}
