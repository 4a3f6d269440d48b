// Lossless PNG encoding of RGBA pixels, for images that arrive as bare pixels
// (the clipboard's). The clipboard paste is its only user (thumbnails are WebP,
// thumbnail/webp_encoder.h), so it lives beside the paste command.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "result.h"
#include "thumbnail/raster/rgba_image.h"

namespace vespolin::commands {

// The PNG file (8 bits per channel, colour type RGBA) of `size` whose rows are
// the first thumbnail::RgbaImage::byte_count(size) bytes of `pixels`. Error: libspng's
// reason for refusing, such as a zero side, or a buffer shorter than the picture.
Result<std::vector<uint8_t>, std::string> encode_png(thumbnail::PixelSize size, std::span<const uint8_t> pixels);

}  // namespace vespolin::commands
