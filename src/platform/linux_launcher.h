// The Launcher of a Linux desktop.
//
// Default application: the desktop's standard opener (xdg-open) with the path,
// started detached and never waited for: the command thread that asked goes on
// with the page's other commands at once, and what the opener does later (no
// application for the type) is its own to report.
// Chosen application: started directly with the path as its one argument, detached.
// Reveal: the file manager's D-Bus call org.freedesktop.FileManager1.ShowItems
// (sent with gdbus), else the containing folder through the opener.
//
// The page's own reveal (host/opener.h) asks the same file manager through GIO,
// asynchronously on the GTK main thread. This one serves the `item_reveal`
// command on the command thread: the core links no GIO, and the command must
// know the outcome before it replies, so it runs the tools and waits.
//
// For a reveal, gdbus and the opener are waited for at most a grace period, so a
// failure (no file manager on the bus) is known and the folder is opened instead.
// Where the opener runs the application in the foreground itself (xdg-open
// without a desktop session), it is still running when the grace period ends;
// that counts as shown.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/host.h"

namespace vespolin::platform {

struct LinuxLauncherCommands {
  // Run with the file or folder path appended.
  std::vector<std::string> opener{"xdg-open"};
  // Run with two arguments appended: the GVariant text of the URI list and an empty startup id.
  std::vector<std::string> show_items{"gdbus",
                                      "call",
                                      "--session",
                                      "--timeout",
                                      "5",
                                      "--dest",
                                      "org.freedesktop.FileManager1",
                                      "--object-path",
                                      "/org/freedesktop/FileManager1",
                                      "--method",
                                      "org.freedesktop.FileManager1.ShowItems"};
  std::chrono::milliseconds grace{std::chrono::seconds(6)};
};

class LinuxLauncher : public Launcher {
 public:
  explicit LinuxLauncher(LinuxLauncherCommands commands = {}) : commands_(std::move(commands)) {}

  // Failures carry the reason as their detail: the system's error text when a
  // program cannot start, else which program ended how.
  Result<void> open_default(const std::filesystem::path& file) override;
  Result<void> open_with(const std::filesystem::path& app, const std::filesystem::path& file) override;
  Result<void> reveal(const std::filesystem::path& file) override;

 private:
  // Runs the command with the extra arguments; fails when it cannot start or
  // ends unsuccessfully within the grace period.
  Result<void> run_helper(std::vector<std::string> argv, const std::vector<std::string>& extra) const;
  // Starts the command and leaves it running on its own; fails only when it cannot start.
  Result<void> start_detached(const std::vector<std::string>& argv) const;

  LinuxLauncherCommands commands_;
};

// "file://" and the path with every byte outside A-Z a-z 0-9 - . _ ~ / percent-encoded.
std::string file_uri(const std::filesystem::path& path);

}  // namespace vespolin::platform
