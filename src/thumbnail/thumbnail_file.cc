#include "thumbnail/thumbnail_file.h"

#include <string_view>
#include <system_error>

#include "io/files.h"

namespace vespolin::thumbnail {

Result<void> write_thumbnail_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  // Only the thumbnail folder itself: a library moved or deleted meanwhile is not made again.
  const std::filesystem::path folder = path.parent_path();
  if (!folder.empty()) {
    std::error_code error;
    std::filesystem::create_directory(folder, error);
    if (error) return AppError::from_errno(error.value(), folder.string());
  }
  // A thumbnail can always be made again: it is not worth a flush to disk.
  return io::Files::system().replace_file(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), io::Files::Flush::No);
}

}  // namespace vespolin::thumbnail
