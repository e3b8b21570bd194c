// The GTK 3 / WebKitGTK 4.1 backend of the window, shared by its files:
// gtk_webkit_host.cpp (the window, serving the page, the bridge's messages),
// large_answers.cpp (carrying large answers to the web process, beside
// page_extension.cpp there), gtk_dialogs.cpp (dialogs and downloads).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "webview/host.hpp"

namespace chiplore::webview {

// g_signal_connect is a macro that a lambda with commas breaks.
template <class F>
gulong connect(gpointer instance, const char* signal, F* fn) {
  return g_signal_connect_data(instance, signal, G_CALLBACK(fn), nullptr, nullptr, GConnectFlags(0));
}
template <class F>
gulong connect(gpointer instance, const char* signal, F* fn, gpointer data) {
  return g_signal_connect_data(instance, signal, G_CALLBACK(fn), data, nullptr, GConnectFlags(0));
}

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

  // BridgeBackend
  void wake() override;
  void run_script(std::string script) override;
  void deliver_reply(std::uint64_t id, bool ok, std::string body, std::string_view deferred_member,
                     const std::optional<std::string>& ahead_order) override;
  std::string_view ahead_member() const override;
  // About a megabyte: the web process parses each part as it comes, while
  // the host reads on.
  std::size_t ahead_part_bytes() const override { return 1024 * 1024; }
  bool send_ahead(std::uint64_t id, std::string& part) override;
  void file_dialog(bool save, DialogOptions options, std::function<void(std::vector<std::string>)> done) override;
  void message_dialog(std::string text, std::function<void()> done) override;
  void hold_close() override;
  void close_window() override;
  void page_reset() override;

 private:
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
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  void stop_close_clock();
  // False when the file cannot be written: the answer then goes as script.
  bool send_in_memory_file(std::uint64_t id, const std::string& body, std::string_view deferred_member);
  void send_ahead_reply(std::uint64_t id, const std::string& head, const std::string& order);
  void send_parts_dropped(std::uint64_t id);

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
  bool extension_loaded_ = false;  // the web process announced the extension
  guint close_clock_ = 0;          // while the page is asked about a close: its answer's deadline
  // Requests of this page (bridge_.page_epoch()) whose answer has parts in
  // the web process.
  std::set<std::uint64_t> ahead_sent_;
};

// A modal error message box over `parent` (may be null).
void error_box(GtkWindow* parent, std::string_view title, std::string_view text);

}  // namespace chiplore::webview
