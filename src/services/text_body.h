// The text of an item file as its excerpt and full-text body take it, the same
// for the import, the refresh from disk and the integrity check, so an item's
// search text does not depend on which of them read it last.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace vespolin::services::text_body {

// Text files are read into memory for the excerpt and the full-text index; of
// a longer file (a huge log) only this much is taken, so one file cannot
// exhaust the memory of an import, a refresh or the integrity check, which
// gathers the bodies of all items before it rebuilds the index.
inline constexpr size_t kMaxTextBytes = size_t{32} << 20;

// The text of `file`: its first kMaxTextBytes bytes, cut before a character
// that does not fit whole. Empty when it is not a regular file (symbolic links
// followed), cannot be read or is not valid UTF-8.
std::string read(const std::filesystem::path& file);

}  // namespace vespolin::services::text_body
