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
// A hold belongs to the folder, not to a path: the folder is known by its
// identity (also after it was moved or renamed, or under another spelling of
// its path) and kept open, and the last holder removes the .lock from that
// folder wherever it is by then, never from a folder that took its old path.
#pragma once

#include <filesystem>

#include "error.h"
#include "io/unique_fd.h"
#include "library/folder_identity.h"

namespace vespolin::library::lock {

class LockFile {
 public:
  // Takes the lock of the library folder `root` (its file is root/.lock).
  static Result<LockFile> acquire(const std::filesystem::path& root);

  LockFile(LockFile&&) noexcept = default;
  LockFile& operator=(LockFile&&) = delete;
  LockFile(const LockFile&) = delete;
  ~LockFile() { release(); }

  // The library folder this lock is held for.
  const FolderIdentity& folder() const { return identity_; }
  // Lets go of this hold; the last hold of the process deletes the file (a failure is ignored).
  void release();

 private:
  LockFile(io::UniqueFd folder, FolderIdentity identity) : folder_(std::move(folder)), identity_(identity) {}
  // The library folder, open: invalid once released.
  io::UniqueFd folder_;
  FolderIdentity identity_;
};

// Reads a lock file's text as a process id: white space trimmed, an optional "+",
// then digits only, at most 4,294,967,295; none for anything else.
std::optional<uint32_t> parse_pid(std::string_view text);

}  // namespace vespolin::library::lock
