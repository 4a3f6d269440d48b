// The Launcher of a Linux desktop.
//
// Default application: the desktop's standard opener (xdg-open) with the path.
// Chosen application: started directly with the path as its one argument.
// Reveal: the file manager's D-Bus call org.freedesktop.FileManager1.ShowItems
// (sent with gdbus), else the containing folder through the opener.
//
// The opener and gdbus are waited for at most a grace period: on a desktop they
// hand the file over and return at once, so their failure (no application for
// the type, no file manager on the bus) is known. Where the opener runs the
// application in the foreground itself (xdg-open without a desktop session),
// it is still running when the grace period ends; that counts as launched. A
// chosen application is never waited for.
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
  std::vector<std::string> show_items{"gdbus", "call", "--session", "--timeout", "5",
                                      "--dest", "org.freedesktop.FileManager1",
                                      "--object-path", "/org/freedesktop/FileManager1",
                                      "--method", "org.freedesktop.FileManager1.ShowItems"};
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

  LinuxLauncherCommands commands_;
};

// "file://" and the path with every byte outside A-Z a-z 0-9 - . _ ~ / percent-encoded.
std::string file_uri(const std::filesystem::path& path);

}  // namespace vespolin::platform
