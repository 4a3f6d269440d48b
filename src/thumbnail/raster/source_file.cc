/*
 * Opens a source file and reads its start or all of it into a byte vector, with failures turned
 * into the system's error text. Both readers open through open_for_reading and then call
 * read_up_to, which continues from the stream's current position, so repeated calls yield
 * consecutive parts.
 */
#include "thumbnail/raster/source_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace vespolin::thumbnail {
namespace {

std::string os_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

Result<std::vector<uint8_t>, std::string> read_up_to(std::FILE* file, size_t limit) {
  std::vector<uint8_t> bytes(limit);
  size_t count = std::fread(bytes.data(), 1, limit, file);
  if (std::ferror(file)) return os_error_text(errno);
  // A short count without a stream error means the end of the file; at the very end the result is
  // empty.
  bytes.resize(count);
  return bytes;
}

}  // namespace

Result<UniqueFile, std::string> open_for_reading(const std::filesystem::path& path) {
  UniqueFile file(std::fopen(path.c_str(), "rbe"));
  if (!file) return os_error_text(errno);
  return file;
}

Result<std::vector<uint8_t>, std::string> read_file_start(const std::filesystem::path& path, size_t limit) {
  VESPOLIN_TRY_ASSIGN(file, open_for_reading(path));
  return read_up_to(file.get(), limit);
}

Result<std::vector<uint8_t>, std::string> read_whole_file(const std::filesystem::path& path) {
  VESPOLIN_TRY_ASSIGN(file, open_for_reading(path));
  struct stat info;
  if (::fstat(::fileno(file.get()), &info) != 0) return os_error_text(errno);
  VESPOLIN_TRY_ASSIGN(bytes, read_up_to(file.get(), static_cast<size_t>(info.st_size)));
  // A file that grew since fstat is read to its end all the same.
  for (;;) {
    VESPOLIN_TRY_ASSIGN(more, read_up_to(file.get(), size_t{1} << 16));
    // read_up_to returns no bytes only at the end here, since its limit is 65536.
    if (more.empty()) break;
    bytes.insert(bytes.end(), more.begin(), more.end());
  }
  return bytes;
}

}  // namespace vespolin::thumbnail
