/*
 * Asks the codec for the size alone, treats an unknown extension, a failed read and a zero side
 * alike, and adjusts the result to the orientation.
 */
#include "thumbnail/image_info.h"

#include "thumbnail/raster/codec.h"

namespace vespolin::thumbnail::image_info {

std::optional<thumbnail::PixelSize> read_size(const std::filesystem::path& path, std::string_view extension,
                                              uint16_t orientation) {
  const thumbnail::RasterCodec* codec = thumbnail::codec_for_extension(extension);
  if (codec == nullptr) return std::nullopt;
  Result<thumbnail::PixelSize, std::string> size = codec->read_size(path);
  if (!size || size->width == 0 || size->height == 0) return std::nullopt;
  // A 4000 x 3000 header with orientation 6 gives 3000 x 4000.
  if (orientation >= 5 && orientation <= 8) return thumbnail::PixelSize{size->height, size->width};
  return *size;
}

}  // namespace vespolin::thumbnail::image_info
