// The desktop application on GTK3 + WebKitGTK: one window showing the embedded
// page, the command channel to the command handler, events, dialogs, the URL
// opener, file drops, local storage, and (on request) WebDriver automation.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <string>

#include "host/app_context.h"
#include "host/channel_dispatch.h"
#include "host/clipboard.h"
#include "host/desktop_operations.h"
#include "host/event_hub.h"
#include "host/file_scope.h"
#include "host/main_thread.h"
#include "host/page_assets.h"
#include "platform/command_channel.h"

namespace vespolin::host {

// The desktop services the core is given before the application is built.
struct DesktopServices {
  EventHub events{post_to_main};
  FolderScope file_scope;
  GtkClipboardReader clipboard;
};

struct DesktopOptions {
  bool automation = false;              // let WebDriver drive the window
  std::filesystem::path config_folder;  // holds the window-state file
  std::filesystem::path data_folder;    // holds the web view's local storage
};

class DesktopApp {
 public:
  // `context`, `commands` and `services` must outlive the application.
  DesktopApp(const AppContext& context, platform::CommandHandler& commands, DesktopServices& services,
             DesktopOptions options);
  ~DesktopApp();
  DesktopApp(const DesktopApp&) = delete;
  DesktopApp& operator=(const DesktopApp&) = delete;

  // Initialises GTK and creates the window and its web view; fails with the
  // reason (for example, no display).
  Result<void, std::string> build();

  // Shows the window and runs the main loop until the window is closed.
  void run();

 private:
  WebKitWebContext* create_web_context();
  void enable_automation(WebKitWebContext* web_context);

  const AppContext& context_;
  platform::CommandHandler& commands_;
  DesktopServices& services_;
  DesktopOptions options_;
  PageAssets assets_;
  std::unique_ptr<DesktopOperations> operations_;
  std::unique_ptr<ChannelDispatcher> dispatcher_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

}  // namespace vespolin::host
