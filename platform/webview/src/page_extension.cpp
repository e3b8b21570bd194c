// The web-process half of the GTK backend: a WebKit web extension that hands
// a large answer to the page as bytes. The host writes the JSON into a sealed
// memory file and sends only its descriptor; here it is mapped, copied once
// into a byte array of the page and handed to the bridge, which decodes and
// parses it once. The text never crosses the process boundary inside a
// message nor passes through script source. Without the extension the host
// carries answers the ordinary way.
#include <sys/mman.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>

namespace {

constexpr char kReply[] = "chiplore.reply";
constexpr char kLoaded[] = "chiplore.extension-loaded";

// The main frame is where the bridge lives; its getter is marked deprecated
// in newer WebKitGTK but stays the 4.1 way to reach the frame.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

void deliver(WebKitWebPage* page, double id, const void* data, gsize size) {
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  JSCContext* context = webkit_frame_get_js_context(frame);
  JSCValue* global = jsc_context_get_global_object(context);
  JSCValue* bridge = jsc_value_object_get_property(global, "__CHIPLORE_BRIDGE__");
  if (jsc_value_is_object(bridge)) {
    // WebKit keeps script memory in its own cage: one copy into a buffer
    // the page's heap owns.
    JSCValue* bytes = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size);
    gsize length = 0;
    void* into = jsc_value_typed_array_get_data(bytes, &length);
    if (into != nullptr && length == size) {
      std::memcpy(into, data, size);
      JSCValue* r = jsc_value_object_invoke_method(bridge, "_b", G_TYPE_DOUBLE, id, JSC_TYPE_VALUE, bytes, G_TYPE_NONE);
      if (r != nullptr) g_object_unref(r);
    }
    jsc_context_clear_exception(context);
    g_object_unref(bytes);
  }
  g_object_unref(bridge);
  g_object_unref(global);
  g_object_unref(context);
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), kReply) != 0) return FALSE;
  GVariant* params = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (params == nullptr || fds == nullptr || !g_variant_is_of_type(params, G_VARIANT_TYPE("(dt)"))) return TRUE;
  double id = 0;
  guint64 size = 0;
  g_variant_get(params, "(dt)", &id, &size);
  const int fd = g_unix_fd_list_get(fds, 0, nullptr);
  if (fd < 0) return TRUE;
  void* address = size > 0 ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
  close(fd);
  if (address != MAP_FAILED) {
    deliver(page, id, address, static_cast<gsize>(size));
    munmap(address, size);
  }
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
