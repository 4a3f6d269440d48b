#include "platform/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "services/text.h"

namespace vespolin::platform {

Result<std::string> read_file(const std::filesystem::path& path, size_t max_bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return AppError::from_errno(errno, path.string());
  std::string content;
  char buffer[1 << 16];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      return AppError::from_errno(error, path.string());
    }
    if (n == 0) break;
    if (content.size() + static_cast<size_t>(n) > max_bytes) {
      ::close(fd);
      return AppError::io(path.string() + ": file is larger than " + std::to_string(max_bytes) + " bytes");
    }
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

bool is_valid_utf8(std::string_view bytes) {
  for (size_t pos = 0, length; pos < bytes.size(); pos += length) {
    if (services::text::decode_at(bytes, pos, &length) == 0xFFFD && bytes.substr(pos, length) != "\xEF\xBF\xBD") {
      return false;
    }
  }
  return true;
}

Result<std::string> read_text_file(const std::filesystem::path& path, size_t max_bytes) {
  VESPOLIN_TRY_ASSIGN(content, read_file(path, max_bytes));
  if (!is_valid_utf8(content)) return AppError::io(path.string() + ": stream did not contain valid UTF-8");
  return content;
}

}  // namespace vespolin::platform
