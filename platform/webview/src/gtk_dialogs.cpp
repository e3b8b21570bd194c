// The page's dialogs from the GTK backend: confirm(), file choosers,
// message boxes and error boxes, and where a download is saved.
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "gtk_host.hpp"

namespace chiplore::webview {

// TRUE tells WebKit that the dialog has been answered here; FALSE leaves it to WebKit's own
// handling, as for every kind but confirm.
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
  // The user answers after this handler has returned, so the download is kept alive by a reference
  // of our own, dropped at the end of the callback on both paths.
  g_object_ref(download);
  host->file_dialog(true, std::move(options), [download](std::vector<std::string> paths) {
    if (paths.empty()) {
      // WebKit reports this as a failure too, cancelled by user, which on_download_failed leaves
      // out of its output.
      webkit_download_cancel(download);
    } else {
      gchar* uri = g_filename_to_uri(paths.front().c_str(), nullptr, nullptr);
      webkit_download_set_allow_overwrite(download, TRUE);  // the save dialog asked already
      webkit_download_set_destination(download, uri);
      g_free(uri);
    }
    g_object_unref(download);
  });
  // TRUE tells WebKit to wait for a destination that is set later.
  return TRUE;
}

void GtkHost::on_download_failed(WebKitDownload*, GError* error, gpointer) {
  if (error != nullptr && !g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    std::fprintf(stderr, "chiplore: download failed: %s\n", error->message);
  }
}

// ---- native dialogs ------------------------------------------------------

namespace {

// What a file dialog needs until it is answered: our reference to the chooser and the callback.
// The response handler releases both.
struct FileDialogCall {
  GtkFileChooserNative* chooser;
  std::function<void(std::vector<std::string>)> done;
};

}  // namespace

// Shows the chooser and returns at once; done runs later on the main loop, with an empty list when
// the user cancelled.
void GtkHost::file_dialog(bool save, DialogOptions options, std::function<void(std::vector<std::string>)> done) {
  if (options_.test_dialog_path) {
    std::vector<std::string> answer;
    // An empty test path stands for a cancelled dialog.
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
      // The extension csv gives *.csv and *.CSV, so names in capitals match as well; * stays as it
      // is, because *.* would miss names without a dot.
      const std::string pattern = ext == "*" ? std::string("*") : "*." + ext;
      gtk_file_filter_add_pattern(filter, pattern.c_str());
      gchar* upper = g_ascii_strup(pattern.c_str(), -1);
      gtk_file_filter_add_pattern(filter, upper);
      g_free(upper);
    }
    gtk_file_chooser_add_filter(fc, filter);  // takes the filter
  }
  // On the heap, as it must last beyond this function; the handler captures nothing and gets it as
  // its data pointer.
  auto* call = new FileDialogCall{chooser, std::move(done)};
  connect(chooser, "response", +[](GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* c = static_cast<FileDialogCall*>(data);
    std::vector<std::string> paths;
    if (response == GTK_RESPONSE_ACCEPT) {
      // The list and each name in it belong to us: the name is copied and freed, then the list.
      GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
      for (GSList* it = files; it != nullptr; it = it->next) {
        paths.emplace_back(static_cast<char*>(it->data));
        g_free(it->data);
      }
      g_slist_free(files);
    }
    // The callback is moved out before its holder is deleted and runs last, so it can open another
    // dialog with nothing of this one in use.
    auto done_fn = std::move(c->done);
    g_object_unref(c->chooser);
    delete c;
    done_fn(std::move(paths));
  }, call);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// The box is not modal and this returns at once. Any response, closing the box included, counts as
// the answer. In a test run or without a window the text goes to standard error and done is
// posted, so it runs later there as well.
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
    // The box goes before the callback runs, and the function is deleted after, since it has to
    // live through its own call.
    gtk_widget_destroy(GTK_WIDGET(dialog));
    (*f)();
    delete f;
  }, fn);
  gtk_widget_show(box);
}

// Blocks until the box is closed; parent may be null. A string_view need not end in a zero byte,
// which GTK's texts need, hence the copies.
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

// Works without a GtkHost: there is no parent window, and no test setting keeps it from blocking.
void show_error_box(std::string_view title, std::string_view text) { error_box(nullptr, title, text); }

}  // namespace chiplore::webview
