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
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "answer_messages.hpp"
#include "list_memory.hpp"
#include "parse_in_parts.hpp"

namespace {

namespace msg = chiplore::webview::answer_messages;

// The main frame is where the bridge lives; its getter is marked deprecated
// in newer WebKitGTK but stays the 4.1 way to reach the frame.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// Resolves request `id` in the bridge with the value, or rejects it with
// `error` when there is none.
void complete_request(JSCContext* context, JSCValue* bridge, double id, JSCValue* value, const char* error) {
  JSCValue* r = value != nullptr
                    ? jsc_value_object_invoke_method(bridge, "_r", G_TYPE_DOUBLE, id, G_TYPE_BOOLEAN, TRUE,
                                                     JSC_TYPE_VALUE, value, G_TYPE_NONE)
                    : jsc_value_object_invoke_method(bridge, "_r", G_TYPE_DOUBLE, id, G_TYPE_BOOLEAN, FALSE,
                                                     G_TYPE_STRING, error, G_TYPE_NONE);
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

// The mapped file of an answer whose deferred member is not read yet.
struct DeferredText {
  void* address = nullptr;
  gsize length = 0;
  const char* text = nullptr;  // the member's value, NUL-terminated (the mapping's last byte), inside the mapping
};

void release(DeferredText* d) {
  if (d->address != nullptr) munmap(d->address, d->length);
  d->address = nullptr;
  d->text = nullptr;
}

void free_deferred(gpointer p) {
  auto* d = static_cast<DeferredText*>(p);
  release(d);
  delete d;
}

// Called by the property's getter, once: the value, its mapping let go.
JSCValue* parse_deferred(gpointer p) {
  auto* d = static_cast<DeferredText*>(p);
  JSCContext* context = jsc_context_get_current();
  if (d->text == nullptr) {
    jsc_context_throw(context, "unreadable answer: the deferred part was already read");
    return nullptr;
  }
  JSCValue* value = jsc_value_new_from_json(context, d->text);
  if (value == nullptr) {
    JSCException* exception = jsc_context_get_exception(context);
    gchar* text = g_strdup_printf("unreadable answer: %s",
                                  exception != nullptr ? jsc_exception_get_message(exception) : "no value");
    jsc_context_clear_exception(context);
    jsc_context_throw(context, text);
    g_free(text);
    return nullptr;
  }
  release(d);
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
        bridge(jsc_value_object_get_property(global, "__CHIPLORE_BRIDGE__")) {}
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
        JSCValue* member = jsc_value_new_from_json(context, deferred->text);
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

// Maps the first `length` bytes of an answer's memory file read-only and
// closes the descriptor; MAP_FAILED when the file is shorter or cannot be mapped.
void* map_reply(int fd, gsize length, int extra_flags) {
  struct stat file {};
  void* address = MAP_FAILED;
  if (fstat(fd, &file) == 0 && static_cast<guint64>(file.st_size) >= length) {
    address = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | extra_flags, fd, 0);
  }
  close(fd);
  return address;
}

void on_reply(WebKitWebPage* page, const msg::WholeReply& reply, int fd) {
  const double id = reply.id;
  const guint64 size = reply.size;
  // The text and its NUL. The pages are mapped in one go rather than one
  // fault at a time while the parser reads them.
  const gsize length = static_cast<gsize>(size) + 1;
  void* address = map_reply(fd, length, MAP_POPULATE);
  if (address == MAP_FAILED) {
    deliver(page, id, nullptr, "the memory file cannot be read");
    return;
  }
  const char* json = static_cast<const char*>(address);
  deliver(page, id, json[size] == '\0' ? json : nullptr, "the text is not terminated");
  munmap(address, length);
}

void on_deferred_reply(WebKitWebPage* page, const msg::DeferredReply& reply, int fd) {
  const double id = reply.id;
  const guint64 size = reply.size;
  const guint64 offset = reply.offset;
  const guint64 member_size = reply.member_size;
  const bool fits = size < offset && member_size < G_MAXUINT64 - offset;
  const gsize length = static_cast<gsize>(offset + member_size + 1);
  void* address = MAP_FAILED;
  if (fits) address = map_reply(fd, length, 0);
  else close(fd);
  if (address == MAP_FAILED) {
    deliver(page, id, nullptr, "the memory file cannot be read");
    return;
  }
  const char* bytes = static_cast<const char*>(address);
  if (bytes[size] != '\0' || bytes[offset + member_size] != '\0') {
    munmap(address, length);
    deliver(page, id, nullptr, "the text is not terminated");
    return;
  }
  auto* deferred = new DeferredText{address, length, bytes + offset};
  deliver(page, id, bytes, nullptr, reply.member, deferred);
}

// The parts of lists sent ahead, by the host's page epoch and request id.
// The web process handles its messages on its main thread only.
struct Parts {
  GPtrArray* values = g_ptr_array_new_with_free_func(g_object_unref);
  bool broken = false;  // a part could not be read: the answer fails
  std::unique_ptr<chiplore::webview::PartReader> reader;
};

// The last list that came whole, for the page of `epoch`: the next list's
// parts take from it the elements whose texts they repeat.
struct PreviousListOfPage {
  guint64 epoch = 0;
  std::shared_ptr<const chiplore::webview::PreviousList> list;
};

PreviousListOfPage& previous_list() {
  static auto* kept = new PreviousListOfPage;  // outlives the script engine at exit
  return *kept;
}

std::map<std::pair<guint64, double>, Parts>& pending_parts() {
  static std::map<std::pair<guint64, double>, Parts> parts;
  return parts;
}

void drop_parts(std::map<std::pair<guint64, double>, Parts>::iterator at) {
  g_ptr_array_unref(at->second.values);
  pending_parts().erase(at);
}

// A message of `epoch` means the pages of earlier epochs are gone, and with
// them their answers: their parts are let go.
void drop_parts_before(guint64 epoch) {
  auto& parts = pending_parts();
  while (!parts.empty() && parts.begin()->first.first < epoch) drop_parts(parts.begin());
  if (previous_list().epoch < epoch) previous_list().list.reset();
}

void on_part(WebKitWebPage* page, const msg::ReplyPart& part, int fd) {
  const guint64 epoch = part.epoch;
  const guint64 size = part.size;
  drop_parts_before(epoch);
  Parts& parts = pending_parts()[{epoch, part.id}];
  const gsize length = static_cast<gsize>(size) + 1;
  void* address = map_reply(fd, length, MAP_POPULATE);
  if (address == MAP_FAILED || parts.broken) {
    parts.broken = true;
    if (address != MAP_FAILED) munmap(address, length);
    return;
  }
  const char* text = static_cast<const char*>(address);
  JSCContext* context = webkit_frame_get_js_context(webkit_web_page_get_main_frame(page));
  if (parts.reader == nullptr) {
    const PreviousListOfPage& kept = previous_list();
    parts.reader = std::make_unique<chiplore::webview::PartReader>(kept.epoch == epoch ? kept.list : nullptr);
  }
  JSCValue* value = text[size] == '\0' ? parts.reader->read(context, std::string_view(text, size)) : nullptr;
  munmap(address, length);
  if (value != nullptr && jsc_value_is_array(value)) {
    g_ptr_array_add(parts.values, value);
  } else {
    if (value != nullptr) g_object_unref(value);
    parts.broken = true;
  }
  jsc_context_clear_exception(context);
  g_object_unref(context);
}

void on_ahead_reply(WebKitWebPage* page, const msg::AheadReply& reply, int fd) {
  const guint64 epoch = reply.epoch;
  const double id = reply.id;
  const guint64 size = reply.size;
  const guint64 order_size = reply.order_size;
  drop_parts_before(epoch);
  GPtrArray* values = nullptr;
  bool broken = false;
  std::unique_ptr<chiplore::webview::PartReader> reader;
  if (auto at = pending_parts().find({epoch, id}); at != pending_parts().end()) {
    values = g_ptr_array_ref(at->second.values);
    broken = at->second.broken;
    reader = std::move(at->second.reader);
    drop_parts(at);
  } else {
    values = g_ptr_array_new_with_free_func(g_object_unref);
  }
  const bool fits = size < G_MAXUINT64 / 2 && order_size < G_MAXUINT64 / 2;
  const gsize length = static_cast<gsize>(size + 1 + order_size + 1);
  void* address = fits ? map_reply(fd, length, MAP_POPULATE) : (close(fd), MAP_FAILED);
  const char* bytes = static_cast<const char*>(address);
  const char* error = nullptr;
  if (address == MAP_FAILED) error = "the memory file cannot be read";
  else if (bytes[size] != '\0' || bytes[size + 1 + order_size] != '\0') error = "the text is not terminated";
  else if (broken) error = "a part of the list cannot be read";
  const PageBridge page_bridge(page);
  JSCContext* context = page_bridge.context;
  if (page_bridge.present()) {
    jsc_context_clear_exception(context);
    JSCValue* answer = nullptr;
    if (error == nullptr) {
      JSCValue* head = jsc_value_new_from_json(context, bytes);
      JSCValue* order = head != nullptr ? jsc_value_new_from_json(context, bytes + size + 1) : nullptr;
      if (order != nullptr) {
        answer = chiplore::webview::join_list_in_order(context, head, reply.member, values, order);
      }
      if (order != nullptr) g_object_unref(order);
      if (head != nullptr) g_object_unref(head);
    }
    complete_with_answer(context, page_bridge.bridge, id, answer, error);
    if (answer != nullptr && reader != nullptr) {
      if (auto list = reader->keep(context, values)) previous_list() = PreviousListOfPage{epoch, std::move(list)};
    }
    if (answer != nullptr) g_object_unref(answer);
  }
  g_ptr_array_unref(values);
  if (address != MAP_FAILED) munmap(address, length);
}

// The descriptor of a message's memory file, -1 when it came without one.
int file_of(WebKitUserMessage* message) {
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  return fds != nullptr ? g_unix_fd_list_get(fds, 0, nullptr) : -1;
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  const std::string_view kind = webkit_user_message_get_name(message);
  GVariant* params = webkit_user_message_get_parameters(message);
  if (kind == msg::PartsDropped::kName) {
    if (const auto dropped = msg::read_params<msg::PartsDropped>(params)) {
      drop_parts_before(dropped->epoch);
      if (auto at = pending_parts().find({dropped->epoch, dropped->id}); at != pending_parts().end()) drop_parts(at);
    }
    return TRUE;
  }
  if (kind == msg::ReplyPart::kName || kind == msg::AheadReply::kName) {
    const int fd = file_of(message);
    // Without a descriptor the part is lost, or the answer fails.
    if (kind == msg::ReplyPart::kName) {
      if (const auto part = msg::read_params<msg::ReplyPart>(params)) {
        on_part(page, *part, fd);
        return TRUE;
      }
    } else if (const auto reply = msg::read_params<msg::AheadReply>(params)) {
      on_ahead_reply(page, *reply, fd);
      return TRUE;
    }
    if (fd >= 0) close(fd);
    return TRUE;
  }
  std::optional<msg::WholeReply> whole;
  std::optional<msg::DeferredReply> deferred;
  if (kind == msg::WholeReply::kName) whole = msg::read_params<msg::WholeReply>(params);
  else if (kind == msg::DeferredReply::kName) deferred = msg::read_params<msg::DeferredReply>(params);
  else return FALSE;
  if (!whole && !deferred) return TRUE;
  const int fd = file_of(message);
  if (fd < 0) {
    deliver(page, whole ? whole->id : deferred->id, nullptr, "no memory file");
    return TRUE;
  }
  if (whole) on_reply(page, *whole, fd);
  else on_deferred_reply(page, *deferred, fd);
  return TRUE;
}

// A new document in the main frame has a new script context: the last list
// belongs to the one before and goes with it.
void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  if (webkit_frame_is_main_frame(frame)) previous_list().list.reset();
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
