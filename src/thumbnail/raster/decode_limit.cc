/*
 * Turns a header's size into either success or a decoder's error text, before pixels are
 * allocated.
 */
#include "thumbnail/raster/decode_limit.h"

namespace vespolin::thumbnail {

Result<void, std::string> check_decodable(PixelSize size) {
  if (size.width == 0 || size.height == 0) {
    return std::string("the image has a zero width or height");
  }
  uint64_t bytes = uint64_t{size.width} * size.height * 4;
  // The limit itself still passes: 16384 x 8192 pixels need exactly 536870912 bytes.
  if (bytes > kMaxDecodedBytes) {
    return "an image of " + std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels needs " +
           std::to_string(bytes) + " bytes of pixel memory, more than the limit of " + std::to_string(kMaxDecodedBytes);
  }
  return {};
}

}  // namespace vespolin::thumbnail
