// Whole-file reading and replacing, with errors that name the file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "error.h"

namespace vespolin::services::file_io {

// The bytes of a regular file (a folder in its place is an error). AppError::Io on failure.
Result<std::string> read_file(const std::filesystem::path& file);

// Replaces `file` with `content`: written to a temporary file beside it, flushed to
// disk, then renamed over it, so the file always holds either its old or its new
// content. The temporary file is removed when anything fails. AppError::Io on failure.
Result<void> replace_file(const std::filesystem::path& file, std::string_view content);

}  // namespace vespolin::services::file_io
