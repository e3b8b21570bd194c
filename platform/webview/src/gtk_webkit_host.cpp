// The Linux backend of the window: GTK 3 with WebKitGTK (4.1 API). Every GTK
// and WebKit call of the program is in this file.
#include <fontconfig/fontconfig.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "webview/array_parts.hpp"
#include "webview/host.hpp"

namespace chiplore::webview {
namespace {

// Above this size an answer travels as a string argument of a function call
// (parsed once in the page) rather than as script source.
constexpr std::size_t kInlineReplyLimit = 64 * 1024;

std::string random_token() {
  std::random_device rd;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 32; ++i) s += kHex[rd() % 16];
  return s;
}

template <class F>
gulong connect(gpointer instance, const char* signal, F* fn) {
  return g_signal_connect_data(instance, signal, G_CALLBACK(fn), nullptr, nullptr, GConnectFlags(0));
}
template <class F>
gulong connect(gpointer instance, const char* signal, F* fn, gpointer data) {
  return g_signal_connect_data(instance, signal, G_CALLBACK(fn), data, nullptr, GConnectFlags(0));
}

// A sealed memory file holding a large answer, ready to be handed to the
// page's process.
struct ReplyFile {
  int fd = -1;
  std::size_t body_size = 0;
  std::optional<DeferredMember> deferred;  // when the file holds the answer in two texts
  std::size_t answer_size = 0;             // then: the first text's size
  std::size_t value_size = 0;              // and the deferred value's
};

class GtkHost final : public Host, public BridgeBackend {
 public:
  explicit GtkHost(HostOptions options);
  ~GtkHost() override;

  // Host
  void set_command_handler(AheadCommandHandler handler) override { bridge_.set_command_handler(std::move(handler)); }
  void open_commands() override { bridge_.open_commands(); }
  void emit(std::string_view event, std::string_view payload_json) override { bridge_.emit(event, payload_json); }
  void post(std::function<void()> fn) override;
  void show_error(std::string_view title, std::string_view text) override;
  int run() override;
  void quit() override {
    if (gtk_main_level() > 0) gtk_main_quit();
  }

  // BridgeBackend
  void wake() override;
  void run_script(std::string script) override;
  void deliver_reply(std::uint64_t id, bool ok, std::string body, std::string_view deferred_member,
                     const std::optional<std::string>& ahead_order) override;
  std::string_view ahead_member() const override;
  std::size_t ahead_part_bytes() const override { return kPartBytes; }
  bool send_ahead(std::uint64_t id, std::string& part) override;
  void file_dialog(bool save, DialogOptions options, std::function<void(std::vector<std::string>)> done) override;
  void message_dialog(std::string text, std::function<void()> done) override;
  void page_reset() override;

 private:
  // A large answer being written into its file off the main loop.
  struct ReplyWrite {
    std::uint64_t id = 0;
    std::uint64_t epoch = 0;
    std::string body;
    std::string deferred_member;  // the member asked for, if any
    std::string parted_member;    // else the member to parse in parts, if any
    bool text_ok = false;         // set by the writer
    bool parted = false;          // set by the writer: the file holds the parted member apart
    std::optional<ReplyFile> file;
  };

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);
  static void on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);
  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean on_download_destination(WebKitDownload* download, gchar* suggested, gpointer self);
  static void on_download_failed(WebKitDownload* download, GError* error, gpointer self);
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self);
  void start_reply_write(std::uint64_t id, std::string body, std::string_view deferred_member);
  void finish_reply_write();
  void send_reply_file(std::uint64_t id, const ReplyFile& file, bool parted);
  void send_as_string_argument(std::uint64_t id, const std::string& body);
  void send_ahead_reply(std::uint64_t id, const std::string& head, const std::string& order);
  void send_parts_dropped(std::uint64_t id);
  void send_held();
  void warm_up_script_engine();

  bool from_app_page() const;
  void trace(std::string_view label);

  HostOptions options_;
  Bridge bridge_;
  std::atomic<bool> wake_pending_{false};
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  std::FILE* trace_ = nullptr;
  bool extension_loaded_ = false;  // the page's process announced the extension

  // Sends to the page keep their order: while a large answer is written into
  // its memory file on the writer thread, what comes after it waits in held_.
  // A page reset bumps the epoch, so a file written for the old page is
  // dropped.
  std::shared_ptr<ReplyWrite> writing_;
  std::deque<std::function<void()>> held_;
  std::uint64_t page_epoch_ = 0;
  std::set<std::uint64_t> ahead_sent_;  // requests of this page whose answer has parts in the page's process
  std::thread writer_;
  guint write_done_source_ = 0;
};

// ---- construction --------------------------------------------------------

GtkHost::GtkHost(HostOptions options)
    : options_(std::move(options)),
      bridge_(*this, random_token(),
              options_.dev_url ? origin_of(*options_.dev_url) : std::string(kAppOrigin)) {
  const std::string data = (options_.web_data_dir / "data").string();
  const std::string cache = (options_.web_data_dir / "cache").string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  // Without a memory cache the interface library script, preloaded by the
  // page, is asked for a second time when the application script imports it.
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);

  if (!options_.web_extensions_dir.empty() && std::filesystem::is_directory(options_.web_extensions_dir)) {
    webkit_web_context_set_web_extensions_directory(context_, options_.web_extensions_dir.c_str());
  }
  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context_, scheme.c_str(), &GtkHost::on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    connect(context_, "automation-started", &GtkHost::on_automation_started, this);
  }
  connect(context_, "download-started", &GtkHost::on_download_started, this);

  content_ = webkit_user_content_manager_new();
  // The signal first, then the handler: a message may come at once.
  connect(content_, "script-message-received::chiplore", &GtkHost::on_script_message, this);
  webkit_user_content_manager_register_script_message_handler(content_, "chiplore");
  const std::string script =
      bridge_script(bridge_.token(), options_.prefetch_commands, options_.prefetch_deferred_member);
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, user_script);
  webkit_user_script_unref(user_script);
  if (options_.trace_file) {
    trace_ = std::fopen(options_.trace_file->c_str(), "a");
    connect(content_, "script-message-received::chiplore_trace",
            +[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
              gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
              static_cast<GtkHost*>(self)->trace(text != nullptr ? text : "");
              g_free(text);
            }, this);
    webkit_user_content_manager_register_script_message_handler(content_, "chiplore_trace");
    const std::string probe = trace_probe_script();
    WebKitUserScript* probe_script =
        webkit_user_script_new(probe.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, probe_script);
    webkit_user_script_unref(probe_script);
  }

  WebKitSettings* settings = webkit_settings_new();
  // The page's diagnostics copy falls back to execCommand("copy").
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, options_.dev_url.has_value());
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // The page is painted on the CPU into one surface, without accelerated
  // compositing: on a software GL (no GPU, a virtual display) compositing
  // made each frame of a scroll cost a tenth of a second or more, and the
  // page's process crashed inside the GL driver. The user's environment
  // (WEBKIT_DISABLE_COMPOSITING_MODE) still decides when it names a choice.
  if (std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE") == nullptr) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                       content_, "settings", settings, "is-controlled-by-automation",
                                       options_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  connect(view_, "decide-policy", &GtkHost::on_decide_policy, this);
  connect(view_, "create", &GtkHost::on_create);
  connect(view_, "script-dialog", &GtkHost::on_script_dialog, this);
  connect(view_, "permission-request", &GtkHost::on_permission, this);
  connect(view_, "web-process-terminated", &GtkHost::on_process_terminated, this);
  connect(view_, "user-message-received", &GtkHost::on_user_message, this);
  if (trace_ != nullptr) {
    connect(view_, "load-changed", +[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
      if (event == WEBKIT_LOAD_FINISHED) static_cast<GtkHost*>(self)->trace("load-finished");
    }, this);
  }

  // Starting the page's process is the longest part of opening the window:
  // it goes first, and the window is built while it starts.
  webkit_web_view_load_uri(view_, options_.dev_url ? options_.dev_url->c_str() : std::string(kAppStartUrl).c_str());

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window_, options_.window.label.c_str());
  gtk_window_set_title(GTK_WINDOW(window_), options_.window.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), options_.window.width, options_.window.height);
  GdkGeometry hints{};
  hints.min_width = options_.window.min_width;
  hints.min_height = options_.window.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (!options_.window.icon_png.empty()) {
    GInputStream* in = g_memory_input_stream_new_from_data(options_.window.icon_png.data(),
                                                           static_cast<gssize>(options_.window.icon_png.size()), nullptr);
    if (GdkPixbuf* icon = gdk_pixbuf_new_from_stream(in, nullptr, nullptr)) {
      gtk_window_set_icon(GTK_WINDOW(window_), icon);
      g_object_unref(icon);
    }
    g_object_unref(in);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  connect(window_, "destroy", +[](GtkWidget*, gpointer self) {
    auto* host = static_cast<GtkHost*>(self);
    host->window_ = nullptr;
    host->view_ = nullptr;
    if (gtk_main_level() > 0) gtk_main_quit();
  }, this);
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  warm_up_script_engine();
}

GtkHost::~GtkHost() {
  if (writer_.joinable()) writer_.join();
  if (write_done_source_ != 0) g_source_remove(write_done_source_);
  if (writing_ && writing_->file) close(writing_->file->fd);
  if (trace_ != nullptr) std::fclose(trace_);
  if (window_ != nullptr) gtk_widget_destroy(window_);
  if (content_ != nullptr) g_object_unref(content_);
  if (context_ != nullptr) g_object_unref(context_);
}

int GtkHost::run() {
  // A terminal's Ctrl+C or a session's end closes the window the ordinary
  // way, so the application shuts down cleanly.
  auto quit_loop = +[](gpointer) -> gboolean {
    if (gtk_main_level() > 0) gtk_main_quit();
    return G_SOURCE_REMOVE;
  };
  g_unix_signal_add(SIGTERM, quit_loop, nullptr);
  g_unix_signal_add(SIGINT, quit_loop, nullptr);
  gtk_main();
  return 0;
}

void GtkHost::post(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, +[](gpointer p) -> gboolean {
    auto* f = static_cast<std::function<void()>*>(p);
    (*f)();
    return G_SOURCE_REMOVE;
  }, heap, +[](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

void GtkHost::trace(std::string_view label) {
  if (trace_ == nullptr) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long us = static_cast<long long>(now.tv_sec) * 1000000LL + now.tv_nsec / 1000;
  std::fprintf(trace_, "%.*s %lld\n", static_cast<int>(label.size()), label.data(), us);
  std::fflush(trace_);
}

bool GtkHost::from_app_page() const {
  if (view_ == nullptr) return false;
  const char* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr && origin_of(uri) == bridge_.app_origin();
}

// ---- serving the page ----------------------------------------------------

void GtkHost::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  AssetResponse answer;
  if (uri != nullptr && origin_of(uri) == kAppOrigin && path != nullptr) {
    answer = serve_asset(host->options_.assets, path);
  } else {
    answer = serve_asset({}, path != nullptr ? path : "");
  }
  const gsize size = answer.body.size();
  auto* body = new std::string(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), size, +[](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status),
                                        answer.status == 200 ? "OK" : answer.status == 404 ? "Not Found" : "Error");
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(content_security_policy()).c_str());
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// ---- the bridge ----------------------------------------------------------

void GtkHost::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) {
    std::fprintf(stderr, "chiplore: ignored a bridge message that is not text\n");
    return;
  }
  gchar* text = jsc_value_to_string(value);
  const char* uri = host->view_ != nullptr ? webkit_web_view_get_uri(host->view_) : nullptr;
  host->bridge_.on_page_message(text != nullptr ? std::string_view(text) : std::string_view{},
                                uri != nullptr ? std::string_view(uri) : std::string_view{});
  g_free(text);
}

void GtkHost::wake() {
  if (wake_pending_.exchange(true)) return;
  g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer p) -> gboolean {
    auto* host = static_cast<GtkHost*>(p);
    host->wake_pending_.store(false);
    host->bridge_.drain();
    return G_SOURCE_REMOVE;
  }, this, nullptr);
}

// The page's messages are read through JavaScriptCore in this process too.
// Its one-time set-up (about 10 ms) is done while the page's process starts,
// when the main loop has nothing to do, rather than when the page's first
// messages and file requests wait on the main loop.
void GtkHost::warm_up_script_engine() {
  g_idle_add_full(G_PRIORITY_LOW, +[](gpointer) -> gboolean {
    JSCContext* context = jsc_context_new();
    g_object_unref(jsc_context_evaluate(context, "JSON.parse(\"[0]\")", -1));
    g_object_unref(context);
    return G_SOURCE_REMOVE;
  }, nullptr, nullptr);
}

void GtkHost::page_reset() {
  ++page_epoch_;
  held_.clear();
  ahead_sent_.clear();
}

void GtkHost::send_held() {
  while (!writing_ && !held_.empty()) {
    std::function<void()> send = std::move(held_.front());
    held_.pop_front();
    send();
  }
}

void GtkHost::run_script(std::string script) {
  if (view_ == nullptr) return;
  if (writing_) {
    held_.push_back([this, script = std::move(script)]() mutable { run_script(std::move(script)); });
    return;
  }
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void GtkHost::deliver_reply(std::uint64_t id, bool ok, std::string body, std::string_view deferred_member,
                            const std::optional<std::string>& ahead_order) {
  if (view_ == nullptr) return;
  if (writing_) {
    held_.push_back([this, id, ok, body = std::move(body), member = std::string(deferred_member),
                     order = ahead_order]() mutable { deliver_reply(id, ok, std::move(body), member, order); });
    return;
  }
  if (ok && ahead_order) {
    ahead_sent_.erase(id);
    send_ahead_reply(id, body, *ahead_order);
    return;
  }
  // Parts sent for an answer that comes whole after all, or not at all.
  if (ahead_sent_.erase(id) != 0) send_parts_dropped(id);
  if (!ok || body.size() <= kInlineReplyLimit) {
    run_script(reply_script(id, ok, body));
    return;
  }
  if (extension_loaded_) {
    start_reply_write(id, std::move(body), deferred_member);
    return;
  }
  if (!is_nul_free_utf8(body)) {
    run_script(reply_script(id, ok, body));
    return;
  }
  send_as_string_argument(id, body);
}

// A large answer without the extension: handed over as one string and parsed
// once in the page, which costs far less than script source.
void GtkHost::send_as_string_argument(std::uint64_t id, const std::string& body) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "id", g_variant_new_double(static_cast<double>(id)));
  g_variant_builder_add(&args, "{sv}", "text", g_variant_new_take_string(g_strndup(body.data(), body.size())));
  static constexpr char kBody[] = "window.__CHIPLORE_BRIDGE__._t(id, true, text);";
  webkit_web_view_call_async_javascript_function(view_, kBody, -1, g_variant_builder_end(&args), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

gboolean GtkHost::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
  if (std::strcmp(webkit_user_message_get_name(message), "chiplore.extension-loaded") != 0) return FALSE;
  static_cast<GtkHost*>(self)->extension_loaded_ = true;
  return TRUE;
}

namespace {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

// The bytes go into a sealed memory file that the page's process maps; only
// the descriptor travels with the message. A NUL byte after the text lets the
// page's process parse the mapping in place. With a deferred member the file
// holds two texts: the answer with null in place of that member's value, then
// the value, each followed by a NUL. Touches no toolkit state: it runs on the
// writer thread.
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

std::string_view GtkHost::ahead_member() const {
  return extension_loaded_ && view_ != nullptr ? std::string_view(options_.parted_member) : std::string_view();
}

// Each part goes at once, while the command goes on reading: the page's
// process parses it meanwhile. A megabyte's file is written in well under a
// millisecond.
bool GtkHost::send_ahead(std::uint64_t id, std::string& part) {
  if (ahead_member().empty() || !is_nul_free_utf8(part)) return false;
  std::optional<ReplyFile> file = write_reply_file(part, std::nullopt);
  if (!file) return false;
  GVariant* params = g_variant_new("(tdt)", static_cast<guint64>(page_epoch_), static_cast<double>(id),
                                   static_cast<guint64>(file->body_size));
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&file->fd, 1);  // takes the descriptor
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list("chiplore.reply-part", params, fds);
  g_object_unref(fds);
  webkit_web_view_send_message_to_page(view_, message, nullptr, nullptr, nullptr);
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
  GVariant* params = g_variant_new("(tdstt)", static_cast<guint64>(page_epoch_), static_cast<double>(id),
                                   options_.parted_member.c_str(), static_cast<guint64>(head.size()),
                                   static_cast<guint64>(order.size()));
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&file->fd, 1);
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list("chiplore.reply-ahead", params, fds);
  g_object_unref(fds);
  webkit_web_view_send_message_to_page(view_, message, nullptr, nullptr, nullptr);
}

void GtkHost::send_parts_dropped(std::uint64_t id) {
  GVariant* params = g_variant_new("(td)", static_cast<guint64>(page_epoch_), static_cast<double>(id));
  webkit_web_view_send_message_to_page(view_, webkit_user_message_new("chiplore.reply-parts-dropped", params),
                                       nullptr, nullptr, nullptr);
}

// Copying a multi-megabyte answer into its file takes the main loop tens of
// milliseconds, and at start-up that is when the page's own files are being
// streamed to it: the writer thread does it, and the sends after this answer
// wait for it.
void GtkHost::start_reply_write(std::uint64_t id, std::string body, std::string_view deferred_member) {
  auto job = std::make_shared<ReplyWrite>();
  job->id = id;
  job->epoch = page_epoch_;
  job->body = std::move(body);
  job->deferred_member = std::string(deferred_member);
  // The member named by parted_member of an answer this long is sent apart,
  // for the page's process to parse in parts.
  if (deferred_member.empty() && job->body.size() >= kPartsFrom) job->parted_member = options_.parted_member;
  writing_ = job;
  if (writer_.joinable()) writer_.join();
  writer_ = std::thread([this, job] {
    job->text_ok = is_nul_free_utf8(job->body);
    if (job->text_ok) {
      std::optional<DeferredMember> deferred;
      if (!job->deferred_member.empty()) {
        deferred = find_top_level_member(job->body, job->deferred_member);
      } else if (!job->parted_member.empty()) {
        deferred = find_top_level_member(job->body, job->parted_member);
        job->parted = deferred.has_value();
      }
      job->file = write_reply_file(job->body, deferred);
    }
    // Read on the main loop only after joining this thread. Ahead of the
    // loop's other work: the page is waiting for this answer.
    write_done_source_ = g_idle_add_full(G_PRIORITY_HIGH, +[](gpointer self) -> gboolean {
      static_cast<GtkHost*>(self)->finish_reply_write();
      return G_SOURCE_REMOVE;
    }, this, nullptr);
  });
}

void GtkHost::finish_reply_write() {
  // The writer has at most the source's id left to store.
  if (writer_.joinable()) writer_.join();
  write_done_source_ = 0;
  const std::shared_ptr<ReplyWrite> job = std::move(writing_);  // leaves writing_ empty
  if (job->epoch != page_epoch_ || view_ == nullptr) {
    if (job->file) close(job->file->fd);
  } else if (!job->text_ok) {
    run_script(reply_script(job->id, true, job->body));
  } else if (job->file) {
    send_reply_file(job->id, *job->file, job->parted);
  } else {
    send_as_string_argument(job->id, job->body);
  }
  send_held();
}

void GtkHost::send_reply_file(std::uint64_t id, const ReplyFile& file, bool parted) {
  GVariant* params = nullptr;
  const char* name = "chiplore.reply";
  if (file.deferred) {
    name = parted ? "chiplore.reply-parted" : "chiplore.reply-deferred";
    params = g_variant_new("(dtstt)", static_cast<double>(id), static_cast<guint64>(file.answer_size),
                           file.deferred->name.c_str(), static_cast<guint64>(file.answer_size + 1),
                           static_cast<guint64>(file.value_size));
  } else {
    params = g_variant_new("(dt)", static_cast<double>(id), static_cast<guint64>(file.body_size));
  }
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&file.fd, 1);  // takes the descriptor
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list(name, params, fds);
  g_object_unref(fds);
  webkit_web_view_send_message_to_page(view_, message, nullptr, nullptr, nullptr);
}

// ---- navigation, windows, dialogs of the page -----------------------------

gboolean GtkHost::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  const std::string_view u = uri != nullptr ? uri : "";
  if (origin_of(u) == host->bridge_.app_origin()) return FALSE;
  // A chart's CSV or PNG: the page clicks a download link to a blob: or data: address.
  if (u.starts_with("blob:") || u.starts_with("data:")) return FALSE;
  if (u == "about:blank" || u == "about:srcdoc") return FALSE;
  std::fprintf(stderr, "chiplore: refused to open %.*s\n", static_cast<int>(u.size()), u.data());
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* GtkHost::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // no second window, ever
}

gboolean GtkHost::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  // Under automation WebDriver answers the page's dialogs itself.
  if (host->options_.automation) return FALSE;
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(host->window_), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                          GTK_BUTTONS_OK_CANCEL, "%s", webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(box), host->options_.window.title.c_str());
  // confirm() blocks the page until it has the answer.
  const gint response = gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
  return TRUE;
}

gboolean GtkHost::on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request) && host->from_app_page()) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

void GtkHost::on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  std::fprintf(stderr, "chiplore: the page's process ended; reloading\n");
  host->bridge_.on_page_reset();
  host->extension_loaded_ = false;
  webkit_web_view_reload(view);
}

void GtkHost::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, host->options_.application_name.c_str());
  webkit_application_info_set_version(info, 0, 2, 2);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  connect(session, "create-web-view", &GtkHost::on_automation_create_view, self);
}

WebKitWebView* GtkHost::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
  return static_cast<GtkHost*>(self)->view_;
}

// ---- downloads -----------------------------------------------------------

void GtkHost::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  connect(download, "decide-destination", &GtkHost::on_download_destination, self);
  connect(download, "failed", &GtkHost::on_download_failed, self);
}

gboolean GtkHost::on_download_destination(WebKitDownload* download, gchar* suggested, gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  DialogOptions options;
  options.title = "Save " + std::string(suggested != nullptr ? suggested : "file");
  options.default_path = suggested != nullptr ? suggested : "";
  g_object_ref(download);
  host->file_dialog(true, std::move(options), [download](std::vector<std::string> paths) {
    if (paths.empty()) {
      webkit_download_cancel(download);
    } else {
      gchar* uri = g_filename_to_uri(paths.front().c_str(), nullptr, nullptr);
      webkit_download_set_allow_overwrite(download, TRUE);  // the save dialog asked already
      webkit_download_set_destination(download, uri);
      g_free(uri);
    }
    g_object_unref(download);
  });
  return TRUE;
}

void GtkHost::on_download_failed(WebKitDownload*, GError* error, gpointer) {
  if (error != nullptr && !g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    std::fprintf(stderr, "chiplore: download failed: %s\n", error->message);
  }
}

// ---- native dialogs ------------------------------------------------------

struct FileDialogCall {
  GtkFileChooserNative* chooser;
  std::function<void(std::vector<std::string>)> done;
};

void GtkHost::file_dialog(bool save, DialogOptions options, std::function<void(std::vector<std::string>)> done) {
  if (options_.test_dialog_path) {
    std::vector<std::string> answer;
    if (!options_.test_dialog_path->empty()) answer.push_back(*options_.test_dialog_path);
    // Answered as a real dialog would be: later, on the main loop.
    post([done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
    return;
  }
  const GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* title = !options.title.empty() ? options.title.c_str()
                      : save                 ? "Save"
                      : options.directory    ? "Choose a folder"
                                             : "Open";
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title, GTK_WINDOW(window_), action,
                                                              save ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(fc, !save && options.multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  if (!options.default_path.empty()) {
    const std::filesystem::path p(options.default_path);
    if (save) {
      if (p.has_parent_path()) {
        gtk_file_chooser_set_current_folder(fc, p.parent_path().c_str());
      } else {
        // A bare file name: start where a user keeps downloads, not in the
        // program's working folder.
        const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
        gtk_file_chooser_set_current_folder(fc, downloads != nullptr ? downloads : g_get_home_dir());
      }
      gtk_file_chooser_set_current_name(fc, p.filename().c_str());
    } else if (std::filesystem::is_directory(p)) {
      gtk_file_chooser_set_current_folder(fc, p.c_str());
    } else {
      gtk_file_chooser_set_filename(fc, p.c_str());
    }
  }
  for (const FileFilter& f : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions) {
      const std::string pattern = ext == "*" ? std::string("*") : "*." + ext;
      gtk_file_filter_add_pattern(filter, pattern.c_str());
      gchar* upper = g_ascii_strup(pattern.c_str(), -1);
      gtk_file_filter_add_pattern(filter, upper);
      g_free(upper);
    }
    gtk_file_chooser_add_filter(fc, filter);  // takes the filter
  }
  auto* call = new FileDialogCall{chooser, std::move(done)};
  connect(chooser, "response", +[](GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* c = static_cast<FileDialogCall*>(data);
    std::vector<std::string> paths;
    if (response == GTK_RESPONSE_ACCEPT) {
      GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
      for (GSList* it = files; it != nullptr; it = it->next) {
        paths.emplace_back(static_cast<char*>(it->data));
        g_free(it->data);
      }
      g_slist_free(files);
    }
    auto done_fn = std::move(c->done);
    g_object_unref(c->chooser);
    delete c;
    done_fn(std::move(paths));
  }, call);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void GtkHost::message_dialog(std::string text, std::function<void()> done) {
  if (options_.test_dialog_path || window_ == nullptr) {
    std::fprintf(stderr, "chiplore: message: %s\n", text.c_str());
    post(std::move(done));
    return;
  }
  GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(window_), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                          GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), options_.window.title.c_str());
  auto* fn = new std::function<void()>(std::move(done));
  connect(box, "response", +[](GtkDialog* dialog, gint, gpointer data) {
    auto* f = static_cast<std::function<void()>*>(data);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    (*f)();
    delete f;
  }, fn);
  gtk_widget_show(box);
}

void error_box(GtkWindow* parent, std::string_view title, std::string_view text) {
  const std::string t(title);
  const std::string m(text);
  GtkWidget* box =
      gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", m.c_str());
  gtk_window_set_title(GTK_WINDOW(box), t.c_str());
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

void GtkHost::show_error(std::string_view title, std::string_view text) {
  // The caller has reported the text already (to the crash log, or to
  // standard error before that exists).
  if (options_.test_dialog_path) return;
  error_box(window_ != nullptr ? GTK_WINDOW(window_) : nullptr, title, text);
}

}  // namespace

void show_error_box(std::string_view title, std::string_view text) { error_box(nullptr, title, text); }

bool init_toolkit(int& argc, char**& argv) { return gtk_init_check(&argc, &argv) != FALSE; }

void install_font_fallbacks(const HostOptions& options) {
  if (options.font_stacks.empty() || options.web_data_dir.empty()) return;
  // The configuration that would be read without ours: the user's own choice
  // of file included.
  FcChar8* base = FcConfigFilename(nullptr);
  if (base == nullptr) return;
  const std::string config = font_fallback_config(options.font_stacks, reinterpret_cast<const char*>(base));
  FcStrFree(base);
  std::error_code ec;
  const std::filesystem::path dir = options.web_data_dir / "cache";
  std::filesystem::create_directories(dir, ec);
  const std::filesystem::path file = dir / "fonts.conf";
  // Written beside and renamed, so that a second start never reads half a file.
  const std::filesystem::path part = dir / ("fonts.conf." + std::to_string(getpid()));
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << config;
    if (!out.flush()) {
      std::filesystem::remove(part, ec);
      return;
    }
  }
  std::filesystem::rename(part, file, ec);
  if (ec) {
    std::filesystem::remove(part, ec);
    return;
  }
  setenv("FONTCONFIG_FILE", file.c_str(), 1);
}

std::unique_ptr<Host> create_host(HostOptions options) { return std::make_unique<GtkHost>(std::move(options)); }

}  // namespace chiplore::webview
