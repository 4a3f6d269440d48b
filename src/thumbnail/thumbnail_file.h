// Writing a thumbnail file so that readers only ever see a complete one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "error.h"

namespace vespolin::thumbnail {

// Writes `bytes` as the file `path`, creating its folder when it is missing
// (permissions 0777 before the umask), but none above it, and replacing an
// existing file. The bytes go to a
// temporary file in the same folder that is then renamed into place, so a failed
// write leaves the earlier file as it was and never a cut-short one.
// Failures: AppError::Io naming the path.
Result<void> write_thumbnail_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace vespolin::thumbnail
