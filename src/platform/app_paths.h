// The application's own folders on this desktop, named after its identifier.
#pragma once

#include <filesystem>
#include <string_view>

namespace vespolin::platform {

// The reverse-domain identifier of the application.
inline constexpr std::string_view kAppIdentifier = "dev.vespolin.app";

// $XDG_CONFIG_HOME/<identifier>, else ~/.config/<identifier>: recent list, window state.
std::filesystem::path config_dir();
// $XDG_DATA_HOME/<identifier>, else ~/.local/share/<identifier>: the webview's local storage.
std::filesystem::path data_dir();
// <data dir>/logs: the log file.
std::filesystem::path log_dir();

}  // namespace vespolin::platform
