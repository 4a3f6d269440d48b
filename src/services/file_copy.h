// Copying a file into the library, and setting the copy's modification time.
#pragma once

#include <cstdint>
#include <filesystem>

#include "error.h"

namespace vespolin::services::file_copy {

// Copies the content of the regular file `source` into `target`, a new file
// made with the default permissions (an existing file is never overwritten, and
// the source's permission bits are not carried over). The file system may share
// the blocks instead of copying them (a clone); the source is never changed.
// Failures (a source that is no regular file, an existing target, a read or
// write error) are AppError::Io, and leave no target behind.
Result<void> copy_to_new_file(const std::filesystem::path& source, const std::filesystem::path& target);

// Sets the modification time of the file at `file` to `seconds` since the Unix
// epoch (nanoseconds 0), leaving its access time alone. Works by path, so it
// needs ownership of the file, not write access to it. AppError::Io on failure.
Result<void> set_file_mtime(const std::filesystem::path& file, int64_t seconds);

}  // namespace vespolin::services::file_copy
