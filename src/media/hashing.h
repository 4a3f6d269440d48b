// Content hashes of files: what makes two imports "the same content".
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "error.h"

namespace vespolin::media::hashing {

// BLAKE3 of the file's bytes as 64 lower-case hexadecimal digits. The file is
// streamed through a fixed buffer, so memory use does not grow with its size.
// Open or read failures: AppError::Io naming the path.
Result<std::string> blake3_file_hex(const std::filesystem::path& path);

// As blake3_file_hex, but asks `stop` before each read and gives up at its first
// yes, with none: a caller that has to end soon waits for one read at most, not
// for the rest of a file of many gigabytes.
Result<std::optional<std::string>> blake3_file_hex_until(const std::filesystem::path& path,
                                                         const std::function<bool()>& stop);

}  // namespace vespolin::media::hashing
