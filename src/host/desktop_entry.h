// Applications installed as desktop entries (".desktop" files): launched and named
// through GIO, which reads the entry's Exec, Terminal and Name keys as the desktop does.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "error.h"
#include "platform/linux_launcher.h"

namespace vespolin::host {

// Whether `app` names a desktop entry rather than a program (by its ".desktop" extension).
bool is_desktop_entry(const std::filesystem::path& app);

// Starts the entry's application with `file`, without waiting for it. Any thread.
// Fails with AppError::Io carrying the reason when the entry cannot be read or started.
Result<void> launch_desktop_entry(const std::filesystem::path& entry, const std::filesystem::path& file);

// The entry's display name (in the user's language where the entry has one); none
// when the file is no readable desktop entry.
std::optional<std::string> desktop_entry_name(const std::filesystem::path& entry);

// The Linux launcher, with a chosen application that is a desktop entry started as
// the desktop starts it rather than run as a program.
class DesktopLauncher : public platform::LinuxLauncher {
 public:
  Result<void> open_with(const std::filesystem::path& app, const std::filesystem::path& file) override;
};

}  // namespace vespolin::host
