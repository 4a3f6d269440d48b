#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "io/files.h"

namespace vespolin::io {
namespace {

// Copies per call of copy_file_range, which returns early at the end of the file.
constexpr size_t kRangeChunk = size_t{1} << 30;
constexpr size_t kBufferSize = size_t{1} << 20;

// copy_file_range cannot serve this pair of files (other file systems on old
// kernels, special files, file systems without support): copy by hand instead.
bool needs_plain_copy(int error) { return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

}  // namespace

// Plain reads and writes from the current offsets; errno is set on failure.
bool Files::copy_by_hand(int in, int out) {
  auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
  for (;;) {
    ssize_t count = ::read(in, buffer.get(), kBufferSize);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return count == 0;
    for (ssize_t done = 0; done < count;) {
      ssize_t written = write_call(out, buffer.get() + done, static_cast<size_t>(count - done));
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) return false;
      done += written;
    }
  }
}

// Kernel-side copying where it can, plain copying where it cannot; errno is set on failure.
bool Files::copy_content(int in, int out) {
  if (clone_call(in, out) == 0) return true;
  bool copied_any = false;
  for (;;) {
    ssize_t count = copy_range_call(in, out, kRangeChunk);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && !copied_any && needs_plain_copy(errno)) return copy_by_hand(in, out);
    if (count <= 0) return count == 0;
    copied_any = true;
  }
}

Result<void> Files::copy_to_new_file(const std::filesystem::path& source, const std::filesystem::path& target) {
  VESPOLIN_TRY_ASSIGN(target_fd, create_new_file(target));
  if (!target_fd.valid()) return AppError::from_errno(EEXIST, target.string());
  return copy_into_new_file(source, std::move(target_fd), target);
}

Result<void> Files::copy_into_new_file(const std::filesystem::path& source, UniqueFd target_fd,
                                       const std::filesystem::path& target) {
  Result<void> copied = [&]() -> Result<void> {
    VESPOLIN_TRY_ASSIGN(in, open_regular_file(source));
    if (!copy_content(in.get(), target_fd.get()) || target_fd.close() != 0) {
      return AppError::from_errno(errno, "copy " + source.string() + " to " + target.string());
    }
    return {};
  }();
  if (!copied) ::unlink(target.c_str());
  return copied;
}

int Files::clone_call(int in, int out) { return ::ioctl(out, FICLONE, in); }

ssize_t Files::copy_range_call(int in, int out, size_t size) {
  return ::copy_file_range(in, nullptr, out, nullptr, size, 0);
}

}  // namespace vespolin::io
