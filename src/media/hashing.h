// Content hashes of files: what makes two imports "the same content".
#pragma once

#include <filesystem>
#include <string>

#include "error.h"

namespace vespolin::media::hashing {

// BLAKE3 of the file's bytes as 64 lower-case hexadecimal digits. The file is
// streamed through a fixed buffer, so memory use does not grow with its size.
// Open or read failures: AppError::Io naming the path.
Result<std::string> blake3_file_hex(const std::filesystem::path& path);

}  // namespace vespolin::media::hashing
