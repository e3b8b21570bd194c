// The web-process half of the GTK backend: a WebKit web extension that hands
// a large answer to the page as a parsed value. The host writes the JSON,
// followed by a NUL byte, into a sealed memory file and sends only its
// descriptor; here it is mapped and parsed in place by the script engine's
// JSON parser, straight from the UTF-8 bytes, and the value goes to the
// bridge. The text is never copied into the page's heap, decoded into a
// script string, nor passed through script source. Without the extension the
// host carries answers the ordinary way.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>

namespace {

constexpr char kReply[] = "chiplore.reply";
constexpr char kLoaded[] = "chiplore.extension-loaded";

// The main frame is where the bridge lives; its getter is marked deprecated
// in newer WebKitGTK but stays the 4.1 way to reach the frame.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// Settles request `id` in the bridge: with the value, or with `error` when
// there is none.
void settle(JSCContext* context, JSCValue* bridge, double id, JSCValue* value, const char* error) {
  JSCValue* r = value != nullptr
                    ? jsc_value_object_invoke_method(bridge, "_r", G_TYPE_DOUBLE, id, G_TYPE_BOOLEAN, TRUE,
                                                     JSC_TYPE_VALUE, value, G_TYPE_NONE)
                    : jsc_value_object_invoke_method(bridge, "_r", G_TYPE_DOUBLE, id, G_TYPE_BOOLEAN, FALSE,
                                                     G_TYPE_STRING, error, G_TYPE_NONE);
  if (r != nullptr) g_object_unref(r);
  jsc_context_clear_exception(context);
}

// `json` is the answer's text, NUL-terminated and checked by the host to be
// well-formed UTF-8; without it the request fails with `error`.
void deliver(WebKitWebPage* page, double id, const char* json, const char* error) {
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  JSCContext* context = webkit_frame_get_js_context(frame);
  JSCValue* global = jsc_context_get_global_object(context);
  JSCValue* bridge = jsc_value_object_get_property(global, "__CHIPLORE_BRIDGE__");
  if (jsc_value_is_object(bridge)) {
    jsc_context_clear_exception(context);
    JSCValue* value = json != nullptr ? jsc_value_new_from_json(context, json) : nullptr;
    if (value != nullptr) {
      settle(context, bridge, id, value, nullptr);
      g_object_unref(value);
    } else {
      JSCException* exception = jsc_context_get_exception(context);
      gchar* text = g_strdup_printf("unreadable answer: %s",
                                    json == nullptr         ? error
                                    : exception != nullptr ? jsc_exception_get_message(exception)
                                                           : "no value");
      jsc_context_clear_exception(context);
      settle(context, bridge, id, nullptr, text);
      g_free(text);
    }
  }
  g_object_unref(bridge);
  g_object_unref(global);
  g_object_unref(context);
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), kReply) != 0) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (params == nullptr || !g_variant_is_of_type(params, G_VARIANT_TYPE("(dt)"))) return TRUE;
  double id = 0;
  guint64 size = 0;
  g_variant_get(params, "(dt)", &id, &size);
  const int fd = fds != nullptr ? g_unix_fd_list_get(fds, 0, nullptr) : -1;
  if (fd < 0) {
    deliver(page, id, nullptr, "no memory file");
    return TRUE;
  }
  // The text and its NUL. The pages are mapped in one go rather than one
  // fault at a time while the parser reads them.
  const gsize length = static_cast<gsize>(size) + 1;
  struct stat file {};
  void* address = MAP_FAILED;
  if (fstat(fd, &file) == 0 && static_cast<guint64>(file.st_size) >= length) {
    address = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  }
  close(fd);
  if (address == MAP_FAILED) {
    deliver(page, id, nullptr, "the memory file cannot be read");
    return TRUE;
  }
  const char* json = static_cast<const char*>(address);
  deliver(page, id, json[size] == '\0' ? json : nullptr, "the text is not terminated");
  munmap(address, length);
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect_data(page, "user-message-received", G_CALLBACK(on_message), nullptr, nullptr, GConnectFlags(0));
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(kLoaded, nullptr), nullptr, nullptr, nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect_data(extension, "page-created", G_CALLBACK(on_page_created), nullptr, nullptr, GConnectFlags(0));
}
