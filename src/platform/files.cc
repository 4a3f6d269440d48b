/*
 * Reads whole files into memory and replaces whole files through a temporary file. Reading opens
 * the path first, tests the type on the open descriptor, then loops to the end of the file; the
 * text variant adds a UTF-8 check. Replacing goes through create, write, fsync, close and rename
 * in that order, so the target name changes only after the new content is complete.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/unique_fd.h"
#include "text/text.h"

namespace vespolin::platform {
namespace {

Result<void> write_all(int fd, std::string_view content, const std::filesystem::path& file) {
  // write may accept only part of the data: if it takes 4 of 10 bytes, the next round sends the
  // remaining 6. Empty content succeeds without a call.
  while (!content.empty()) {
    ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return AppError::from_errno(errno, file.string());
    }
    content.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

// A name for the temporary file that no other writer of this process or another one uses.
std::filesystem::path temporary_name(const std::filesystem::path& file) {
  static std::atomic<unsigned> counter{0};
  // The same folder keeps the rename within one directory. The first call in process 42 for
  // "a/b.json" gives "a/.b.json.tmp-42-0".
  return file.parent_path() /
         ("." + file.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

Result<void> write_temporary(const std::filesystem::path& temporary, std::string_view content) {
  UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!fd.valid()) return AppError::from_errno(errno, temporary.string());
  VESPOLIN_TRY(write_all(fd.get(), content, temporary));
  if (::fsync(fd.get()) != 0) return AppError::from_errno(errno, temporary.string());
  // Closed by hand because close can still report a write error, which must be known before the
  // rename.
  if (fd.close() != 0) return AppError::from_errno(errno, temporary.string());
  return {};
}

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path, size_t max_bytes) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return AppError::from_errno(errno, path.string());
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return AppError::from_errno(errno, path.string());
  if (!S_ISREG(status.st_mode)) return AppError::io(path.string() + ": not a regular file");
  std::string content;
  char buffer[1 << 16];
  while (true) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return AppError::from_errno(errno, path.string());
    }
    if (n == 0) return content;
    // Tested before appending, so a file of exactly `max_bytes` passes and `content` never grows
    // past the limit.
    if (content.size() + static_cast<size_t>(n) > max_bytes) {
      return AppError::io(path.string() + ": file is larger than " + std::to_string(max_bytes) + " bytes");
    }
    content.append(buffer, static_cast<size_t>(n));
  }
}

Result<void> replace_file(const std::filesystem::path& file, std::string_view content) {
  std::filesystem::path temporary = temporary_name(file);
  Result<void> written = write_temporary(temporary, content);
  // errno is turned into the error before unlink below can overwrite it.
  if (written && ::rename(temporary.c_str(), file.c_str()) != 0) {
    written = AppError::from_errno(errno, file.string());
  }
  if (!written) ::unlink(temporary.c_str());
  return written;
}

Result<std::string> read_text_file(const std::filesystem::path& path, size_t max_bytes) {
  VESPOLIN_TRY_ASSIGN(content, read_file(path, max_bytes));
  if (!text::is_valid_utf8(content)) return AppError::io(path.string() + ": stream did not contain valid UTF-8");
  return content;
}

}  // namespace vespolin::platform
