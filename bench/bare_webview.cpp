// A bare WebKitGTK window of the same size as Chiplore's, loading an empty
// page: the yardstick of startup_bench. Appends "load-finished <µs>"
// (CLOCK_MONOTONIC) to the file named by CHIPLORE_TRACE and exits.
#include <gtk/gtk.h>
#include <time.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

namespace {

std::FILE* trace_file = nullptr;

void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (trace_file != nullptr) {
    std::fprintf(trace_file, "load-finished %lld\n",
                 static_cast<long long>(now.tv_sec) * 1000000LL + now.tv_nsec / 1000);
    std::fflush(trace_file);
  }
  gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* path = std::getenv("CHIPLORE_TRACE")) trace_file = std::fopen(path, "a");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "bare_webview: cannot open a display\n");
    return 1;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1320, 860);
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load), nullptr, nullptr, GConnectFlags(0));
  gtk_widget_show_all(window);
  webkit_web_view_load_html(view, "<!doctype html><html><head><title>empty</title></head><body></body></html>",
                            "about:blank");
  gtk_main();
  return 0;
}
