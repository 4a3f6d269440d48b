// Reading the source file of a decoder, with the system's error texts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "result.h"

namespace vespolin::thumbnail {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens the file for reading. Error: the system's text, such as
// "No such file or directory (os error 2)".
Result<UniqueFile, std::string> open_for_reading(const std::filesystem::path& path);

// At most `limit` bytes from the start of the file (fewer when it is shorter).
Result<std::vector<uint8_t>, std::string> read_file_start(const std::filesystem::path& path, size_t limit);

// The whole file.
Result<std::vector<uint8_t>, std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace vespolin::thumbnail
