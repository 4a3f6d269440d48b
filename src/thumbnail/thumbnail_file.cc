#include "thumbnail/thumbnail_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

namespace vespolin::thumbnail {
namespace {

// Unique within the process; the library's lock keeps other processes out of its
// thumbs folder, so process id and counter make a name nobody else writes.
std::filesystem::path temporary_path_beside(const std::filesystem::path& path) {
  static std::atomic<uint64_t> counter{0};
  std::string name = "." + path.filename().string() + "." + std::to_string(::getpid()) + "-" +
                     std::to_string(counter.fetch_add(1)) + ".tmp";
  return path.parent_path() / name;
}

Result<void> write_all(int fd, std::span<const uint8_t> bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return AppError::from_errno(errno, path.string());
    }
    bytes = bytes.subspan(static_cast<size_t>(written));
  }
  return {};
}

Result<void> write_new_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return AppError::from_errno(errno, path.string());
  Result<void> written = write_all(fd, bytes, path);
  if (::close(fd) != 0 && written) return AppError::from_errno(errno, path.string());
  return written;
}

}  // namespace

Result<void> write_thumbnail_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  const std::filesystem::path folder = path.parent_path();
  if (!folder.empty()) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return AppError::from_errno(error.value(), folder.string());
  }
  const std::filesystem::path temporary = temporary_path_beside(path);
  Result<void> written = write_new_file(temporary, bytes);
  if (written && std::rename(temporary.c_str(), path.c_str()) != 0) {
    written = AppError::from_errno(errno, path.string());
  }
  if (!written) ::unlink(temporary.c_str());
  return written;
}

}  // namespace vespolin::thumbnail
