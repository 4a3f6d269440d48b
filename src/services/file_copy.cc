#include "services/file_copy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace vespolin::services::file_copy {
namespace {

// Copies per call of copy_file_range, which returns early at the end of the file.
constexpr size_t kRangeChunk = size_t{1} << 30;
constexpr size_t kBufferSize = size_t{1} << 20;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, reporting the error that close() may be the first to see.
  int close() {
    int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// copy_file_range cannot serve this pair of files (other file systems on old
// kernels, special files, file systems without support): copy by hand instead.
bool needs_plain_copy(int error) { return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Plain reads and writes from the current offsets; errno is set on failure.
bool copy_by_hand(int in, int out) {
  auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
  for (;;) {
    ssize_t count = ::read(in, buffer.get(), kBufferSize);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return count == 0;
    for (ssize_t done = 0; done < count;) {
      ssize_t written = ::write(out, buffer.get() + done, static_cast<size_t>(count - done));
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) return false;
      done += written;
    }
  }
}

// Kernel-side copying where it can, plain copying where it cannot; errno is set on failure.
bool copy_content(int in, int out) {
  if (::ioctl(out, FICLONE, in) == 0) return true;
  bool copied_any = false;
  for (;;) {
    ssize_t count = ::copy_file_range(in, nullptr, out, nullptr, kRangeChunk, 0);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && !copied_any && needs_plain_copy(errno)) return copy_by_hand(in, out);
    if (count <= 0) return count == 0;
    copied_any = true;
  }
}

}  // namespace

Result<void> copy_to_new_file(const std::filesystem::path& source, const std::filesystem::path& target) {
  // O_NONBLOCK: should the source have become a FIFO since the caller looked,
  // opening it must not wait for a writer.
  FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (in.get() < 0) return AppError::from_errno(errno, source.string());
  struct stat status {};
  if (::fstat(in.get(), &status) != 0) return AppError::from_errno(errno, source.string());
  if (!S_ISREG(status.st_mode)) return AppError::io(source.string() + ": not a regular file");

  FileDescriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (out.get() < 0) return AppError::from_errno(errno, target.string());
  bool copied = copy_content(in.get(), out.get());
  int error = errno;
  if (copied && out.close() != 0) {
    copied = false;
    error = errno;
  }
  if (!copied) {
    ::unlink(target.c_str());
    return AppError::from_errno(error, "copy " + source.string() + " to " + target.string());
  }
  return {};
}

Result<void> set_file_mtime(const std::filesystem::path& file, int64_t seconds) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) return AppError::from_errno(errno, file.string());
  return {};
}

}  // namespace vespolin::services::file_copy
