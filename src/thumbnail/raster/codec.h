// The raster formats that are decoded (PNG, JPEG, GIF, WebP, TIFF, BMP) and
// nothing else. The format is chosen by the file's extension, never by its
// content, so a PNG named .jpg fails in the JPEG decoder.
//
// Errors are the decoders' own texts (English, as the underlying libraries
// write them); callers put them into their own messages.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "result.h"
#include "thumbnail/raster/rgba_image.h"

namespace vespolin::thumbnail {

struct DecodedRaster {
  RgbaImage image;
  // The size the file's header states. `image` may be smaller (see RasterCodec::decode).
  PixelSize full_size;
};

struct RasterCodec {
  // Width and height from the header; no pixel is decoded.
  Result<PixelSize, std::string> (*read_size)(const std::filesystem::path& path);
  // Decodes the first picture, refusing sizes check_decodable() refuses before any
  // pixel memory is allocated. A decoder that can decode at a reduced scale may do
  // so, but never below fit_in_box(full_size, box) on either side.
  Result<DecodedRaster, std::string> (*decode)(const std::filesystem::path& path, uint32_t box);
};

// The codec of a lower-case extension (png, jpg, jpeg, gif, webp, tiff, bmp);
// null for every other extension.
const RasterCodec* codec_for_extension(std::string_view extension);

}  // namespace vespolin::thumbnail
