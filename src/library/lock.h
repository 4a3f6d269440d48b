// The .lock file that keeps a second process out of a library.
//
// The file holds the process id of its owner as decimal text. Taking it:
//   - a file that names another live process (signal 0 succeeds, or fails with
//     EPERM) means the library is held: AppError::Library naming that id;
//   - a missing, unreadable or malformed file, a number that is no valid process
//     id (0, or 2^31 and above), or a process that has ended counts as free and is
//     replaced; the new file is created exclusively (O_EXCL), and the whole check
//     runs under an flock of the library folder, so two processes cannot both win;
//   - a file that names this process is reused: if this process already holds the
//     lock of that folder, the hold is shared and the file stays until the last
//     holder lets go, so opening a library twice never deletes a live lock.
#pragma once

#include <filesystem>

#include "error.h"

namespace vespolin::library::lock {

class LockFile {
 public:
  // Takes the lock of the library folder `root` (its file is root/.lock).
  static Result<LockFile> acquire(const std::filesystem::path& root);

  LockFile(LockFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  LockFile& operator=(LockFile&&) = delete;
  LockFile(const LockFile&) = delete;
  ~LockFile() { release(); }

  const std::filesystem::path& path() const { return path_; }
  // Lets go of this hold; the last hold of the process deletes the file (a failure is ignored).
  void release();

 private:
  explicit LockFile(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// Reads a lock file's text as a process id: white space trimmed, an optional "+",
// then digits only, at most 4,294,967,295; none for anything else.
std::optional<uint32_t> parse_pid(std::string_view text);

}  // namespace vespolin::library::lock
