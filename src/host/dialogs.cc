/*
 * Builds GTK message boxes and native file choosers, shows them without waiting, and passes the
 * user's answer to a callback. Each dialog moves that callback to the heap and ties it to its
 * response signal, so GLib deletes it together with the handler. The options are read only while a
 * dialog is being built, so callers may drop them as soon as the call returns. The response
 * handlers run the callback first and release the dialog after it.
 */
#include "host/dialogs.h"

#include <memory>

namespace vespolin::host {
namespace {

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::Error:
      return GTK_MESSAGE_ERROR;
    case MessageKind::Info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

// Shows a message dialog and hands its response to `done` once, then destroys it.
void run_message_dialog(GtkWindow* parent, const MessageOptions& options, GtkButtonsType buttons,
                        std::function<void(int response)> done) {
  // "%s": the message is data, not a format string, and not markup.
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             message_type(options.kind), buttons, "%s", options.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
  if (buttons == GTK_BUTTONS_YES_NO) gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
  auto* callback = new std::function<void(int)>(std::move(done));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
        (*static_cast<std::function<void(int)>*>(data))(response);
        // Destroying the dialog drops the signal handler and with it the callback, so this must
        // come after the call above.
        gtk_widget_destroy(GTK_WIDGET(self));
      }),
      callback, [](gpointer data, GClosure*) { delete static_cast<std::function<void(int)>*>(data); },
      G_CONNECT_DEFAULT);
  gtk_widget_show(dialog);
}

// "*.[jJ][pP][gG]": GTK's patterns are case-sensitive; file extensions are not.
std::string case_insensitive_pattern(const std::string& extension) {
  if (extension == "*") return "*";
  std::string pattern = "*.";
  // Works byte by byte with ASCII case only: "7z" becomes "*.7[zZ]" and "tar.gz" becomes
  // "*.[tT][aA][rR].[gG][zZ]". The bytes of a non-ASCII letter have no ASCII case and are copied
  // unchanged, so such letters match only as written.
  for (char c : extension) {
    const char lower = static_cast<char>(g_ascii_tolower(c));
    const char upper = static_cast<char>(g_ascii_toupper(c));
    if (lower == upper) {
      // A glob character in the extension is put in brackets, so it stands for itself instead of
      // acting as a wildcard.
      if (c == '[' || c == ']' || c == '*' || c == '?')
        pattern += '[' + std::string(1, c) + ']';
      else
        pattern += c;
    } else {
      pattern += std::string("[") + lower + upper + "]";
    }
  }
  return pattern;
}

void apply_default_path(GtkFileChooser* chooser, const FileDialogOptions& options) {
  if (!options.default_path) return;
  const std::string& path = *options.default_path;
  // An existing folder is only a place to start, whatever the mode. Anything else is split:
  // "/home/u/out.pdf" gives the folder "/home/u" and the name "out.pdf".
  if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  std::unique_ptr<gchar, decltype(&g_free)> folder(g_path_get_dirname(path.c_str()), &g_free);
  std::unique_ptr<gchar, decltype(&g_free)> name(g_path_get_basename(path.c_str()), &g_free);
  if (g_file_test(folder.get(), G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, folder.get());
  // A save dialog proposes the name even if the file or its folder does not exist, while an open
  // dialog can only preselect a file that is there.
  if (options.mode == FileDialogOptions::Mode::Save) {
    gtk_file_chooser_set_current_name(chooser, name.get());
  } else if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    gtk_file_chooser_select_filename(chooser, path.c_str());
  }
}

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  // The list and a reference to each file in it belong to the caller, so g_slist_free_full below
  // releases both.
  GSList* files = gtk_file_chooser_get_files(chooser);
  for (GSList* node = files; node != nullptr; node = node->next) {
    // Files without a local path (remote locations) cannot be used by the commands.
    if (gchar* path = g_file_get_path(G_FILE(node->data))) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_slist_free_full(files, g_object_unref);
  return paths;
}

}  // namespace

void show_message(GtkWindow* parent, const MessageOptions& options, std::function<void()> done) {
  run_message_dialog(parent, options, GTK_BUTTONS_OK, [done = std::move(done)](int) { done(); });
}

void ask_yes_no(GtkWindow* parent, const MessageOptions& options, std::function<void(bool yes)> done) {
  run_message_dialog(parent, options, GTK_BUTTONS_YES_NO,
                     [done = std::move(done)](int response) { done(response == GTK_RESPONSE_YES); });
}

void choose_paths(GtkWindow* parent, const FileDialogOptions& options,
                  std::function<void(std::vector<std::string>)> done) {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  if (options.mode == FileDialogOptions::Mode::OpenFolder) action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  if (options.mode == FileDialogOptions::Mode::Save) action = GTK_FILE_CHOOSER_ACTION_SAVE;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(options.title.c_str(), parent, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // GTK does not allow multiple selection in save mode, so the flag is masked there whatever the
  // caller set.
  gtk_file_chooser_set_select_multiple(chooser, options.multiple && options.mode != FileDialogOptions::Mode::Save);
  // The command that receives the path gives the one answer about an existing name (the
  // library creation refuses it); a question of the dialog first would only contradict it.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
  for (const FileFilter& filter : options.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, case_insensitive_pattern(extension).c_str());
    }
    // The chooser takes over the new filter's floating reference, so no unref is needed here.
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
  apply_default_path(chooser, options);

  // The dialog owns itself until it answers: the reference is dropped in the handler.
  auto* callback = new std::function<void(std::vector<std::string>)>(std::move(done));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkNativeDialog* self, int response, gpointer data) {
        auto& finish = *static_cast<std::function<void(std::vector<std::string>)>*>(data);
        // A response other than accept becomes an empty list. The paths are read from the chooser,
        // so this must run before the reference is dropped.
        finish(response == GTK_RESPONSE_ACCEPT ? chosen_paths(GTK_FILE_CHOOSER(self)) : std::vector<std::string>());
        g_object_unref(self);
      }),
      callback,
      [](gpointer data, GClosure*) { delete static_cast<std::function<void(std::vector<std::string>)>*>(data); },
      G_CONNECT_DEFAULT);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace vespolin::host
