// Reading and replacing whole files, with the operating system's error naming the file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>

#include "error.h"

namespace vespolin::platform {

// The bytes of the regular file at `path` (symbolic links followed). Anything
// else (a folder, a FIFO, a device), a missing or unreadable file is an
// AppError::Io, found without waiting for a writer or reading an endless
// stream; a file larger than `max_bytes` is an AppError::Io that says so
// (nothing beyond is read).
Result<std::string> read_file(const std::filesystem::path& path, size_t max_bytes = std::numeric_limits<size_t>::max());

// The file's bytes, which must be valid UTF-8 (else AppError::Io).
Result<std::string> read_text_file(const std::filesystem::path& path,
                                   size_t max_bytes = std::numeric_limits<size_t>::max());

// Replaces `file` with `content`: written to a temporary file beside it, flushed to
// disk, then renamed over it, so the file always holds either its old or its new
// content. The temporary file is removed when anything fails. AppError::Io on failure.
Result<void> replace_file(const std::filesystem::path& file, std::string_view content);

}  // namespace vespolin::platform
