// The page's message and file dialogs. All are asynchronous: they return at once
// and call `done` on the main thread when the user answers; no main loop is nested.
// Texts are shown as plain text, never as markup.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vespolin::host {

enum class MessageKind { Info, Warning, Error };

struct MessageOptions {
  std::string message;
  std::string title;
  MessageKind kind = MessageKind::Info;
};

// A message box with an OK button.
void show_message(GtkWindow* parent, const MessageOptions& options, std::function<void()> done);
// A question with Yes (the default button) and No; closing the box answers No.
void ask_yes_no(GtkWindow* parent, const MessageOptions& options, std::function<void(bool yes)> done);

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; matched regardless of letter case; "*" matches all
};

struct FileDialogOptions {
  enum class Mode { OpenFiles, OpenFolder, Save };
  Mode mode = Mode::OpenFiles;
  bool multiple = false;
  std::string title;
  std::optional<std::string> default_path;  // a folder to start in, or a file to preselect or name
  std::vector<FileFilter> filters;
};

// The chosen absolute paths; empty when the dialog was cancelled.
void choose_paths(GtkWindow* parent, const FileDialogOptions& options,
                  std::function<void(std::vector<std::string>)> done);

}  // namespace vespolin::host
