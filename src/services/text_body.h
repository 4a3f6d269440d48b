// The text of an item file as its excerpt and full-text body take it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace vespolin::services::text_body {

// Text files are read whole into memory, for the excerpt and the full-text index;
// beyond this size a file is not taken as text, so one huge log file cannot
// exhaust the memory of a refresh or of the integrity check, which gathers the
// bodies of all items before it rebuilds the index.
inline constexpr size_t kMaxTextBytes = size_t{64} << 20;

// The whole text of `file`. Empty when it is not a regular file (symbolic links
// followed), cannot be read, is larger than kMaxTextBytes or is not valid UTF-8.
std::string read(const std::filesystem::path& file);

}  // namespace vespolin::services::text_body
