// Window position and size kept between runs in the window-state file
// (.window-state.json in the application's configuration folder), one entry per
// window label: {"main": {"x":..,"y":..,"width":..,"height":..,"maximized":..,"fullscreen":..}}.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "error.h"

namespace vespolin::host {

// The window's normal (not maximised) frame and its flags.
struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;
  bool fullscreen = false;

  bool operator==(const WindowGeometry&) const = default;
};

// The file name inside the configuration folder.
inline constexpr std::string_view kWindowStateFileName = ".window-state.json";

// The saved geometry of the window `label`; none when the file or the entry is
// missing or unreadable (a damaged file only costs the saved position).
std::optional<WindowGeometry> load_window_geometry(const std::filesystem::path& file, std::string_view label);

// Saves the geometry of the window `label`, keeping the other windows' entries.
// Replaces the file atomically, creating its folder when needed.
Result<void> save_window_geometry(const std::filesystem::path& file, std::string_view label,
                                  const WindowGeometry& geometry);

}  // namespace vespolin::host
