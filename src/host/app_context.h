// The fixed data the desktop program is built with: product, window, security
// policy, embedded page and icons, and the framework operations granted to the
// page. Built once at start-up; read-only afterwards.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/embedded_files.h"

namespace vespolin::host {

struct WindowConfig {
  std::string label;  // the key of the window's saved state
  std::string title;
  int width = 0;  // inner size at creation, logical pixels
  int height = 0;
  int min_width = 0;  // the window cannot be made smaller
  int min_height = 0;
};

struct AppContext {
  std::string product_name;
  std::string version;
  WindowConfig window;
  std::string_view content_security_policy;  // sent with the page's HTML
  std::span<const EmbeddedFile> page_files;
  std::span<const EmbeddedFile> icon_files;
  // The framework operations the page may call; everything else with a colon in its name is refused.
  std::vector<std::string_view> granted_operations;
};

}  // namespace vespolin::host
