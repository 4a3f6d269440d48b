// Whether the machine can draw the page on a GPU.
#pragma once

#include <filesystem>

namespace vespolin::host {

// The folder of the kernel's GPU device nodes.
inline constexpr const char* kDriDeviceFolder = "/dev/dri";

// Whether `device_folder` holds a GPU render node ("renderD128", ...). Without one,
// WebKit's GL drawing runs on a software rasterizer.
bool has_gpu_render_node(const std::filesystem::path& device_folder = kDriDeviceFolder);

}  // namespace vespolin::host
