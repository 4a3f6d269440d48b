/*
 * Reads files through checked descriptors and writes them so that failures are reported and
 * half-written results removed. The free functions open, read and create; the Files methods write,
 * flush and rename through virtual one-line calls. replace_file combines them: it fills a
 * temporary file, flushes it, closes it and then renames it over the target. is_temporary_name
 * recognises the names that temporary_name builds, so the two must change together.
 */
#include "io/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "text/text.h"

namespace vespolin::io {
namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";

// A name for the temporary file that no other writer of this process or another one uses.
std::filesystem::path temporary_name(const std::filesystem::path& file) {
  // The process id separates processes and the atomic counter separates calls within one, across
  // threads too: "a.json" gives ".a.json.tmp-42-0", then ".a.json.tmp-42-1".
  static std::atomic<unsigned> counter{0};
  return file.parent_path() / ("." + file.filename().string() + std::string(kTemporaryMark) +
                               std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

bool is_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

bool is_temporary_name(std::string_view file_name) {
  if (!file_name.starts_with('.')) return false;
  // Searched from the end, as the replaced file's name may contain the mark too. In
  // ".a.json.tmp-42-0" the mark is at 7, leaving "42-0". A mark at 0 means there is no file name
  // before it.
  const size_t mark = file_name.rfind(kTemporaryMark);
  if (mark == std::string_view::npos || mark == 0) return false;
  std::string_view counters = file_name.substr(mark + kTemporaryMark.size());
  const size_t dash = counters.find('-');
  // Splitting at the first dash leaves any further one in the second part, so "42-0-1" fails the
  // digit test.
  return dash != std::string_view::npos && is_digits(counters.substr(0, dash)) && is_digits(counters.substr(dash + 1));
}

// Reads until the end of the file and does not rely on a size asked for beforehand, so a file that
// grows meanwhile still meets the limit.
Result<std::string> read_file(const std::filesystem::path& path, size_t max_bytes) {
  VESPOLIN_TRY_ASSIGN(fd, open_regular_file(path));
  std::string content;
  char buffer[1 << 16];
  while (true) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return AppError::from_errno(errno, path.string());
    }
    if (n == 0) return content;
    // Tested before appending, so `content` never exceeds the limit; a file of exactly `max_bytes`
    // passes.
    if (content.size() + static_cast<size_t>(n) > max_bytes) {
      return AppError::io(path.string() + ": file is larger than " + std::to_string(max_bytes) + " bytes");
    }
    content.append(buffer, static_cast<size_t>(n));
  }
}

Result<std::string> read_text_file(const std::filesystem::path& path, size_t max_bytes) {
  VESPOLIN_TRY_ASSIGN(content, read_file(path, max_bytes));
  if (!text::is_valid_utf8(content)) return AppError::io(path.string() + ": stream did not contain valid UTF-8");
  return content;
}

Result<UniqueFd> open_regular_file(const std::filesystem::path& source) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  UniqueFd fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return AppError::from_errno(errno, source.string());
  struct stat status {};
  // Asks the open descriptor, not the path, so the file checked is the one that will be read even
  // if the name is given to another.
  if (::fstat(fd.get(), &status) != 0) return AppError::from_errno(errno, source.string());
  if (!S_ISREG(status.st_mode)) return AppError::io(source.string() + ": not a regular file");
  return fd;
}

Result<UniqueFd> create_new_file(const std::filesystem::path& file, mode_t mode) {
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  // A taken name is passed on as a success holding an invalid descriptor, so callers must test
  // valid() as well.
  if (!fd.valid() && errno != EEXIST) return AppError::from_errno(errno, file.string());
  return fd;
}

Result<void> set_file_mtime(const std::filesystem::path& file, int64_t seconds) {
  // The first entry is the access time, the second the modification time.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) return AppError::from_errno(errno, file.string());
  return {};
}

Files& Files::system() {
  // Built once on first use, also with several threads; the class has no fields, so sharing it
  // needs no lock.
  static Files files;
  return files;
}

Result<void> Files::write_all(int fd, std::string_view bytes, std::string_view context) {
  while (!bytes.empty()) {
    ssize_t written = write_call(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return AppError::from_errno(errno, context);
    }
    // Drops what was written and goes round again: if 4 of 10 bytes went out, the next call gets
    // the remaining 6. Empty input makes no call at all.
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

Result<void> Files::sync(int fd, std::string_view context) {
  if (fsync_call(fd) != 0) return AppError::from_errno(errno, context);
  return {};
}

Result<void> Files::sync_data(int fd, std::string_view context) {
  if (fdatasync_call(fd) != 0) return AppError::from_errno(errno, context);
  return {};
}

Result<void> Files::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (rename_call(from.c_str(), to.c_str()) != 0) return AppError::from_errno(errno, to.string());
  return {};
}

Result<void> Files::write_new_file(const std::filesystem::path& file, std::string_view bytes, mode_t mode) {
  VESPOLIN_TRY_ASSIGN(fd, create_new_file(file, mode));
  // Returns before the clean-up below, which would otherwise delete the file that already has this
  // name.
  if (!fd.valid()) return AppError::from_errno(EEXIST, "create " + file.string());
  Result<void> written = write_all(fd.get(), bytes, "write " + file.string());
  // Some file systems report a failed write only at close, so its result counts as part of
  // writing.
  if (written && fd.close() != 0) written = AppError::from_errno(errno, "close " + file.string());
  // The error has already been captured, so whatever unlink does to errno cannot change what is
  // reported.
  if (!written) ::unlink(file.c_str());
  return written;
}

Result<void> Files::replace_file(const std::filesystem::path& file, std::string_view content, Flush flush) {
  const std::filesystem::path temporary = temporary_name(file);
  // The temporary file is made and removed through its folder's descriptor, so
  // that one whose folder moves meanwhile (the rename by path then fails) is
  // removed where the folder went, not looked for where it was.
  const std::filesystem::path parent = file.has_parent_path() ? file.parent_path() : ".";
  // A bare name such as "a.json" has no parent path and uses ".", as opening an empty path would
  // fail.
  UniqueFd folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return AppError::from_errno(errno, parent.string());
  const std::string temporary_file_name = temporary.filename().string();
  // The lambda gathers the failures of all steps into one result, so a single clean-up serves
  // them; its descriptor is closed on each way out.
  Result<void> written = [&]() -> Result<void> {
    // The new file gets mode 0644 less the umask; the permissions of the file it replaces are not
    // carried over.
    UniqueFd fd(::openat(folder.get(), temporary_file_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd.valid()) return AppError::from_errno(errno, temporary.string());
    VESPOLIN_TRY(write_all(fd.get(), content, temporary.string()));
    // The flush must come before the rename: otherwise a crash could leave the final name on
    // content that never reached the disk.
    if (flush == Flush::ToDisk) VESPOLIN_TRY(sync(fd.get(), temporary.string()));
    if (fd.close() != 0) return AppError::from_errno(errno, temporary.string());
    return rename(temporary, file);
  }();
  // After a successful rename the temporary name no longer exists, so this runs for failures only.
  if (!written) ::unlinkat(folder.get(), temporary_file_name.c_str(), 0);
  return written;
}

// These wrappers add nothing to the system calls: retrying, short writes and error texts are the
// callers' work, so an override need only keep the return value and errno.
ssize_t Files::write_call(int fd, const void* bytes, size_t size) { return ::write(fd, bytes, size); }

int Files::fsync_call(int fd) { return ::fsync(fd); }

int Files::fdatasync_call(int fd) { return ::fdatasync(fd); }

int Files::rename_call(const char* from, const char* to) { return ::rename(from, to); }

}  // namespace vespolin::io
