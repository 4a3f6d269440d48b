/*
 * Looks for a render node by file name alone; a folder that is missing or cannot be opened gives
 * an empty iteration and so false, not an exception.
 */
#include "host/gpu.h"

#include <system_error>

namespace vespolin::host {

bool has_gpu_render_node(const std::filesystem::path& device_folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(device_folder, error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace vespolin::host
