/*
 * Reads a whole file into memory, and swaps in new content through a temporary file. A replacement
 * runs in a fixed order: pick a name, write, fsync, close, rename. The rename comes only after the
 * earlier steps have all succeeded, so a failure before it leaves the old file as it was. A scope
 * guard closes the descriptor on the early returns.
 */
#include "services/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace vespolin::services::file_io {
namespace {

// Closes a descriptor when the scope ends.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now and reports the result (close can report a delayed write error).
  int close() {
    int result = ::close(fd_);
    // The destructor must not close this number again: another thread may have been given it by
    // then.
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// write may take only part of the content, so the part taken is cut off the front and the loop
// goes on; empty content succeeds without a call.
Result<void> write_all(int fd, std::string_view content, const std::filesystem::path& file) {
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
  // Kept in the target's folder because rename cannot cross file systems; the process id separates
  // processes, the counter the calls within one.
  return file.parent_path() / ("." + file.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                               std::to_string(counter++));
}

Result<void> write_temporary(const std::filesystem::path& temporary, std::string_view content) {
  Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (fd.get() < 0) return AppError::from_errno(errno, temporary.string());
  VESPOLIN_TRY(write_all(fd.get(), content, temporary));
  if (::fsync(fd.get()) != 0) return AppError::from_errno(errno, temporary.string());
  if (fd.close() != 0) return AppError::from_errno(errno, temporary.string());
  return {};
}

}  // namespace

Result<std::string> read_file(const std::filesystem::path& file) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return AppError::from_errno(errno, file.string());
  std::string content;
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return AppError::from_errno(errno, file.string());
    }
    if (n == 0) return content;
    content.append(buffer, static_cast<size_t>(n));
  }
}

Result<void> replace_file(const std::filesystem::path& file, std::string_view content) {
  std::filesystem::path temporary = temporary_name(file);
  Result<void> written = write_temporary(temporary, content);
  // errno goes into the result here, before the unlink below can overwrite it.
  if (written && ::rename(temporary.c_str(), file.c_str()) != 0) {
    written = AppError::from_errno(errno, file.string());
  }
  if (!written) ::unlink(temporary.c_str());
  return written;
}

}  // namespace vespolin::services::file_io
