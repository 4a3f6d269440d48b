// The framework operations the page may call, on GTK: message and file dialogs,
// the URL opener, revealing a file, naming a desktop entry, and the window's
// maximised state and close.
//
//   dialog:message {message, title?, kind?}          -> null
//   dialog:ask     {message, title?, kind?}          -> boolean
//   dialog:open    {directory?, multiple?, title?, defaultPath?, filters?} -> null | path | [paths]
//   dialog:save    {title?, defaultPath?, filters?}  -> null | path
//   opener:open_url {url}   (http, https, mailto, tel only) -> null
//   opener:reveal   {path}  -> null
//   opener:app_name {path}  -> the Name of a desktop entry, or null for any other file
//   window:toggle_maximize {} -> null
//   window:close    {}      -> null, then the window closes without asking the page again
//   window:keep_open {}     -> null; a close the page was asked about ends, the window stays
#pragma once

#include <gtk/gtk.h>

#include <string_view>

#include "host/channel_dispatch.h"

namespace vespolin::host {

class DesktopOperations : public FrameworkOperations {
 public:
  // `window` is the parent of the dialogs and the window that is maximised.
  explicit DesktopOperations(GtkWindow* window) : window_(window) {}

  bool run(std::string_view name, const json::Value& args, platform::Responder respond) override;

 private:
  GtkWindow* window_;
};

}  // namespace vespolin::host
