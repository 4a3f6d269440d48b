// Handing URLs and files to the desktop. Both calls return at once and report
// on the main thread; both run on the main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "error.h"

namespace vespolin::host {

using OpenerDone = std::function<void(Result<void>)>;

// Opens `url` in the desktop's default application for its scheme. The caller
// checks the scheme first (is_openable_url).
void open_url_in_default_app(const std::string& url, OpenerDone done);

// Shows `file` selected in the file manager (its D-Bus interface
// org.freedesktop.FileManager1); where none answers, opens the containing folder.
// This serves the page's opener:reveal on the main thread, which must not block;
// the `item_reveal` command reveals through platform::LinuxLauncher instead,
// which waits for the outcome on the command thread without GIO.
void reveal_in_file_manager(const std::filesystem::path& file, OpenerDone done);

}  // namespace vespolin::host
