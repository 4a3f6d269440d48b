// The application's one window: its title, size and minimum size, its icons,
// and its position and size kept in the window-state file between runs
// (recorded as the window moves, written when it is closed and shortly after
// it stops moving).
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <span>

#include "host/app_context.h"

namespace vespolin::host {

// Creates the window (not yet shown) with `content` filling it; the minimum size
// applies to `content`, the window's inner area.
GtkWindow* create_main_window(const WindowConfig& config, std::span<const EmbeddedFile> icons, GtkWidget* content,
                              const std::filesystem::path& state_file);

}  // namespace vespolin::host
