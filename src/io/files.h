// Reading, writing, copying and replacing files, with the operating system's
// error naming the file.
//
// Everything that puts bytes into a file, or moves a written file into its
// place, goes through a Files object, which makes the few system calls that can fail for
// lack of space or a failing device (write, clone, copy, flush, rename) through
// virtual functions: Files::system() makes them for real, and a test can give
// the code under test a Files that fails them as a full disk would. Reading
// changes nothing and needs no such object.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

#include "error.h"
#include "io/unique_fd.h"

namespace vespolin::io {

// The bytes of the regular file at `path` (symbolic links followed). Anything
// else (a folder, a FIFO, a device), a missing or unreadable file is an
// AppError::Io, found without waiting for a writer or reading an endless
// stream; a file larger than `max_bytes` is an AppError::Io that says so
// (nothing beyond is read).
Result<std::string> read_file(const std::filesystem::path& path, size_t max_bytes = std::numeric_limits<size_t>::max());

// The file's bytes, which must be valid UTF-8 (else AppError::Io).
Result<std::string> read_text_file(const std::filesystem::path& path,
                                   size_t max_bytes = std::numeric_limits<size_t>::max());

// Opens `source` for reading when it is a regular file (symbolic links
// followed), without waiting should it be a FIFO. AppError::Io otherwise.
Result<UniqueFd> open_regular_file(const std::filesystem::path& source);

// Creates `file` for writing with `mode` (less the umask). O_EXCL: an existing
// file, or a symbolic link under that name, dangling or not, is never opened.
// A descriptor that is not valid when the name is taken; AppError::Io, named
// by `file`, for any other failure.
Result<UniqueFd> create_new_file(const std::filesystem::path& file, mode_t mode = 0666);

// Whether `file_name` is that of a temporary file replace_file() writes beside
// the file it replaces (".<name>.tmp-<pid>-<n>"): one left behind by a crash is
// no file of anyone's.
bool is_temporary_name(std::string_view file_name);

// Sets the modification time of the file at `file` to `seconds` since the Unix
// epoch (nanoseconds 0), leaving its access time alone. Works by path, so it
// needs ownership of the file, not write access to it. AppError::Io on failure.
Result<void> set_file_mtime(const std::filesystem::path& file, int64_t seconds);

class Files {
 public:
  Files() = default;
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;
  virtual ~Files() = default;

  // The operating system's files, for every caller that is given no other.
  static Files& system();

  // Writes all of `bytes` to `fd`, going on after a short write; a failure is
  // an AppError::Io prefixed with `context` (the file, or what was done to it).
  Result<void> write_all(int fd, std::string_view bytes, std::string_view context);

  // Flushes the file's content and metadata (fsync), or its content and what
  // reading it back needs (fdatasync), to the disk. AppError::Io named by `context`.
  Result<void> sync(int fd, std::string_view context);
  Result<void> sync_data(int fd, std::string_view context);

  // Renames `from` to `to` (replacing a file there). AppError::Io named by `to`.
  Result<void> rename(const std::filesystem::path& from, const std::filesystem::path& to);

  // Creates `file` (see create_new_file; a taken name is an error) and writes
  // `bytes` into it. A failure removes the file again. AppError::Io named by
  // "create", "write" or "close" and the file.
  Result<void> write_new_file(const std::filesystem::path& file, std::string_view bytes, mode_t mode = 0666);

  // Whether replace_file flushes the new content to disk before it takes the
  // old one's place: needed for what cannot be made again, not for a cache.
  enum class Flush { ToDisk, No };

  // Replaces `file` with `content`: written to a temporary file beside it,
  // flushed to disk (unless told not to), then renamed over it, so the file
  // always holds either its old or its new content. The temporary file is
  // removed when anything fails. AppError::Io on failure.
  Result<void> replace_file(const std::filesystem::path& file, std::string_view content, Flush flush = Flush::ToDisk);

  // Copies the content of the regular file `source` into `target`, a new file
  // made with the default permissions (an existing file is never overwritten,
  // and the source's permission bits are not carried over). The file system may
  // share the blocks instead of copying them (a clone); the source is never
  // changed. Failures (a source that is no regular file, an existing target, a
  // read or write error) are AppError::Io, and leave no target behind.
  Result<void> copy_to_new_file(const std::filesystem::path& source, const std::filesystem::path& target);

  // The same into `target`, already made by create_new_file and open as
  // `target_fd`, which this closes. A failure removes `target`.
  Result<void> copy_into_new_file(const std::filesystem::path& source, UniqueFd target_fd,
                                  const std::filesystem::path& target);

 protected:
  // The system calls above, each with its system call's contract: -1 with
  // errno set on failure; a write or copy may do less than asked.
  virtual ssize_t write_call(int fd, const void* bytes, size_t size);
  virtual int clone_call(int in, int out);
  virtual ssize_t copy_range_call(int in, int out, size_t size);
  virtual int fsync_call(int fd);
  virtual int fdatasync_call(int fd);
  virtual int rename_call(const char* from, const char* to);

 private:
  bool copy_content(int in, int out);
  bool copy_by_hand(int in, int out);
};

}  // namespace vespolin::io
