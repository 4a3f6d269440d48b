// The pixel size an image item records at import.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "thumbnail/raster/rgba_image.h"

namespace vespolin::thumbnail::image_info {

// Width and height from the header of the decoder that the lower-case
// `extension` names (png, jpg, jpeg, gif, webp, tiff, bmp); no pixel is decoded.
// Swapped when the EXIF `orientation` (read by the caller, who usually needs
// the file's other EXIF values too) is 5, 6, 7 or 8, so that it is the size of
// the upright picture. None for every other extension and for a header that
// cannot be read or states a zero side.
std::optional<thumbnail::PixelSize> read_size(const std::filesystem::path& path, std::string_view extension,
                                              uint16_t orientation);

}  // namespace vespolin::thumbnail::image_info
