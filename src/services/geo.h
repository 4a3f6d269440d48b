// The few EXIF values the application keeps or uses, taken from image files.
// No reader fails: every problem, from an unreadable file to a malformed field,
// gives no value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vespolin::services::geo {

// Orientation (TIFF context, tag 274) of the primary image: the first value of a
// BYTE, SHORT or LONG field (a LONG cut to its low 16 bits), without a range
// check. None when the field is missing, empty or of another type.
std::optional<uint16_t> read_orientation(const std::filesystem::path& path);

}  // namespace vespolin::services::geo
