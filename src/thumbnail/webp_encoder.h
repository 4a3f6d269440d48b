// Lossy WebP encoding of thumbnails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "result.h"
#include "thumbnail/raster/rgba_image.h"

namespace vespolin::thumbnail {

// A WebP picture can be at most this many pixels on each side.
inline constexpr uint32_t kMaxWebpSide = 16383;

// Encodes straight-alpha RGBA as a lossy WebP file: libwebp's default preset at
// quality 75, then lossy, quality 80 and compressed alpha, everything else as
// libwebp chooses. Error: libwebp's reason for refusing, such as a side above
// kMaxWebpSide.
Result<std::vector<uint8_t>, std::string> encode_webp(const RgbaImage& image);

}  // namespace vespolin::thumbnail
