// The Linux backend of the window: GTK 3 with WebKitGTK (4.1 API). This
// file builds the window and its web view, serves the page's files and
// reads the bridge's messages; large_answers.cpp carries large answers,
// gtk_dialogs.cpp shows dialogs and takes downloads.
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <time.h>

#include <cstdio>
#include <random>
#include <string>
#include <utility>

#include "gtk_host.hpp"

namespace chiplore::webview {
namespace {

// Each of the 32 draws keeps one of 16 digits, so the token carries up to 128 bits. The range of
// rd() is a power of two, so the modulo favours no digit. The constructor hands the token to
// bridge_ and later writes it into the injected script.
std::string random_token() {
  std::random_device rd;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 32; ++i) s += kHex[rd() % 16];
  return s;
}

}  // namespace

// ---- construction --------------------------------------------------------

GtkHost::GtkHost(HostOptions options)
    : options_(std::move(options)),
      bridge_(*this, random_token(),
              options_.dev_url ? origin_of(*options_.dev_url) : std::string(kAppOrigin)) {
  // install_font_fallbacks writes its fonts.conf into this same cache directory, so the two paths
  // must stay in step.
  const std::string data = (options_.web_data_dir / "data").string();
  const std::string cache = (options_.web_data_dir / "cache").string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);

  // Must precede the first load, since the web process reads the directory as it starts. Without
  // it no extension announces itself, extension_loaded_ stays false, and answers of every size go
  // as script.
  if (!options_.web_extensions_dir.empty() && std::filesystem::is_directory(options_.web_extensions_dir)) {
    webkit_web_context_set_web_extensions_directory(context_, options_.web_extensions_dir.c_str());
  }
  // A std::string because the C calls below need a terminated name. The registration keeps `this`
  // as plain data with no destroy notice, so the host has to outlive the requests.
  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context_, scheme.c_str(), &GtkHost::on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  // Secure keeps the page's own files from counting as mixed or insecure content; CORS-enabled
  // lets cross-origin requests to the scheme follow the CORS rules instead of being refused
  // outright.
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
  // The name has to equal the detail after "::" in the signal above, or messages posted by the
  // page reach no handler.
  webkit_user_content_manager_register_script_message_handler(content_, "chiplore");
  const std::string script =
      bridge_script(bridge_.token(), options_.prefetch_commands, options_.prefetch_deferred_member);
  // Injected at document start, so the bridge exists before the page's own scripts run, and into
  // the top frame only, so an embedded frame does not receive the script with its token.
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, user_script);
  webkit_user_script_unref(user_script);
  if (options_.trace_file) {
    // Opened for appending, so successive runs add to one file. If the open fails trace_ stays
    // null: trace() then does nothing and the load-changed signal below is not connected, while
    // the probe script is still injected.
    trace_ = std::fopen(options_.trace_file->c_str(), "a");
    connect(content_, "script-message-received::chiplore_trace",
            +[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
              gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
              static_cast<GtkHost*>(self)->trace(text != nullptr ? text : "");
              g_free(text);
            }, this);
    webkit_user_content_manager_register_script_message_handler(content_, "chiplore_trace");
    const std::string probe = trace_probe_script(options_.trace_command);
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

  // Built with g_object_new because the context, the content manager and the automation flag can
  // only be given at construction. The view starts with a floating reference that the window takes
  // when the view is added to it, which is why the destructor does not release view_ itself.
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

  // Starting the web process is the longest part of opening the window:
  // it goes first, and the window is built while it starts.
  webkit_web_view_load_uri(view_, options_.dev_url ? options_.dev_url->c_str() : std::string(kAppStartUrl).c_str());

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window_, options_.window.label.c_str());
  gtk_window_set_title(GTK_WINDOW(window_), options_.window.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), options_.window.width, options_.window.height);
  // Zeroed first; GDK_HINT_MIN_SIZE makes GTK read just the two minimum fields.
  GdkGeometry hints{};
  hints.min_width = options_.window.min_width;
  hints.min_height = options_.window.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (!options_.window.icon_png.empty()) {
    // The stream borrows the icon's bytes from options_ without copying them, which holds because
    // the picture is decoded before the stream is released. Bytes that do not decode leave the
    // window without this icon and raise no error.
    GInputStream* in = g_memory_input_stream_new_from_data(options_.window.icon_png.data(),
                                                           static_cast<gssize>(options_.window.icon_png.size()), nullptr);
    if (GdkPixbuf* icon = gdk_pixbuf_new_from_stream(in, nullptr, nullptr)) {
      gtk_window_set_icon(GTK_WINDOW(window_), icon);
      g_object_unref(icon);
    }
    g_object_unref(in);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  connect(window_, "delete-event", &GtkHost::on_delete, this);
  // Both pointers are cleared here because the view dies with the window; code that runs later
  // tests them for null. The loop level is checked since the destructor also destroys the window,
  // after gtk_main has returned, when there is no loop to quit.
  connect(window_, "destroy", +[](GtkWidget*, gpointer self) {
    auto* host = static_cast<GtkHost*>(self);
    host->window_ = nullptr;
    host->view_ = nullptr;
    if (gtk_main_level() > 0) gtk_main_quit();
  }, this);
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

// The clock goes first, as its callback holds this host. The window is destroyed before the
// content manager and the context are released, since its view uses both. After a close by the
// user window_ is already null and that step is skipped.
GtkHost::~GtkHost() {
  stop_close_clock();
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
  // GLib runs these callbacks on the main loop rather than inside the signal handler, so calling
  // GTK there is allowed. They only leave the loop: the window still stands when run() returns and
  // goes in the destructor. Each source is removed after its first signal.
  g_unix_signal_add(SIGTERM, quit_loop, nullptr);
  g_unix_signal_add(SIGINT, quit_loop, nullptr);
  gtk_main();
  return 0;
}

// The function moves to the heap and belongs to the idle source, whose destroy notice deletes it
// whether or not it ran. Its priority is lower than that of wake(), so pending bridge work goes
// ahead of posted functions.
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
  // Whole microseconds of the monotonic clock, so only differences between lines mean anything: 12
  // s and 345,678,901 ns give 12345678.
  const long long us = static_cast<long long>(now.tv_sec) * 1000000LL + now.tv_nsec / 1000;
  std::fprintf(trace_, "%.*s %lld\n", static_cast<int>(label.size()), label.data(), us);
  // Flushed line by line, so that a crash does not lose the marks already made.
  std::fflush(trace_);
}

// Judges by the address the view shows at this moment; with the window gone or no address yet the
// answer is no. on_permission relies on it.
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
  // A request from another origin, or without a path, is looked up in an empty asset set, so none
  // of the application's files are offered to it. It still gets a response, as each request has to
  // be finished.
  if (uri != nullptr && origin_of(uri) == kAppOrigin && path != nullptr) {
    answer = serve_asset(host->options_.assets, path);
  } else {
    answer = serve_asset({}, path != nullptr ? path : "");
  }
  // Taken before the body is moved away on the next line; afterwards answer.body no longer tells
  // its length.
  const gsize size = answer.body.size();
  // WebKit may read the stream after this function has returned, so the text lives on the heap and
  // is owned by the GBytes, which deletes it with its last reference. The bytes are not copied,
  // even for large files.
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
  // Tested before the conversion, because jsc_value_to_string turns any value into text: an object
  // would arrive as "[object Object]".
  if (!jsc_value_is_string(value)) {
    std::fprintf(stderr, "chiplore: ignored a bridge message that is not text\n");
    return;
  }
  gchar* text = jsc_value_to_string(value);
  const char* uri = host->view_ != nullptr ? webkit_web_view_get_uri(host->view_) : nullptr;
  // Both arguments are views into memory that lasts only for this call: the text is freed right
  // after it.
  host->bridge_.on_page_message(text != nullptr ? std::string_view(text) : std::string_view{},
                                uri != nullptr ? std::string_view(uri) : std::string_view{});
  g_free(text);
}

// Joins many wakes into one drain: of three calls before the loop turns, the first queues the idle
// callback and the other two find the flag set and return. The flag is atomic and g_idle_add_full
// may be called from any thread.
void GtkHost::wake() {
  if (wake_pending_.exchange(true)) return;
  g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer p) -> gboolean {
    auto* host = static_cast<GtkHost*>(p);
    // Cleared before draining, not after: a wake that arrives during the drain then queues another
    // one, where otherwise it would be swallowed and its work left waiting.
    host->wake_pending_.store(false);
    host->bridge_.drain();
    return G_SOURCE_REMOVE;
  }, this, nullptr);
}

// ---- closing the window --------------------------------------------------

// The title bar's close (WM_DELETE_WINDOW) asks the page first, so that it
// can ask the user about work not yet saved; SIGTERM and SIGINT do not ask.
gboolean GtkHost::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  if (host->close_clock_ != 0) return TRUE;  // asked already: its deadline stands
  // FALSE lets GTK destroy the window at once, when there is no page to ask; TRUE keeps it open.
  // After asking, three things can follow: hold_close() keeps the window, close_window() closes
  // it, or the deadline below does.
  if (!host->bridge_.ask_close()) return FALSE;
  host->close_clock_ = g_timeout_add(kCloseAnswerWaitMs, +[](gpointer p) -> gboolean {
    auto* h = static_cast<GtkHost*>(p);
    // Returning G_SOURCE_REMOVE ends this source, so its number is forgotten first;
    // stop_close_clock() would otherwise remove a source that no longer exists.
    h->close_clock_ = 0;
    std::fprintf(stderr, "chiplore: the page did not answer the close in time; closing\n");
    if (h->window_ != nullptr) gtk_widget_destroy(h->window_);
    return G_SOURCE_REMOVE;
  }, host);
  return TRUE;
}

void GtkHost::stop_close_clock() {
  if (close_clock_ == 0) return;
  g_source_remove(close_clock_);
  close_clock_ = 0;
}

// With the clock back at zero the window stays, and the next click on close asks the page afresh.
void GtkHost::hold_close() { stop_close_clock(); }

void GtkHost::close_window() {
  stop_close_clock();
  // Not inside the page's message: the window takes its web view with it.
  g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer p) -> gboolean {
    auto* h = static_cast<GtkHost*>(p);
    // Checked when the callback runs, since the window may have been destroyed between the request
    // and this turn of the loop.
    if (h->window_ != nullptr) gtk_widget_destroy(h->window_);
    return G_SOURCE_REMOVE;
  }, this, nullptr);
}

// ---- navigation, windows, dialogs of the page -----------------------------

gboolean GtkHost::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self) {
  auto* host = static_cast<GtkHost*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // FALSE leaves the decision to WebKit's default, here for responses; TRUE means it was taken in
  // this handler, so it goes with an explicit ignore.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  const std::string_view u = uri != nullptr ? uri : "";
  // The application's origin is that of dev_url when one is set and kAppOrigin otherwise, so the
  // start page passes in both cases.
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
// Everything but clipboard access asked for by the application's own page is denied. TRUE in both
// cases, as the request has been answered.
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
  // The new process has to announce its extension again. Until it does, ahead_member() is empty
  // and large answers go as script, rather than as messages nobody there would receive.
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
  // Connected for each session, as the signal belongs to the session and not to the context.
  connect(session, "create-web-view", &GtkHost::on_automation_create_view, self);
}

WebKitWebView* GtkHost::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
  // The driver gets the window's existing view, not a new one; WebKit accepts it because it was
  // constructed with is-controlled-by-automation set.
  return static_cast<GtkHost*>(self)->view_;
}

// The checking form reports failure, such as no display to open, where gtk_init would end the
// program. It has to succeed before create_host, whose constructor already builds widgets.
bool init_toolkit(int& argc, char**& argv) { return gtk_init_check(&argc, &argv) != FALSE; }

std::unique_ptr<Host> create_host(HostOptions options) { return std::make_unique<GtkHost>(std::move(options)); }

}  // namespace chiplore::webview
