/*
 * Rewrites the colour bytes of the pixels in place, skipping opaque ones, for which both
 * conversions change nothing.
 */
#include "thumbnail/alpha.h"

#include <algorithm>

namespace vespolin::thumbnail {

void premultiply_alpha(RgbaImage& image) {
  uint8_t* pixel = image.data();
  uint8_t* end = pixel + image.byte_size();
  for (; pixel < end; pixel += 4) {
    const uint32_t alpha = pixel[3];
    if (alpha == 255) continue;
    for (int c = 0; c < 3; ++c) pixel[c] = static_cast<uint8_t>((pixel[c] * alpha + 127) / 255);
  }
}

void unpremultiply_alpha(RgbaImage& image) {
  uint8_t* pixel = image.data();
  uint8_t* end = pixel + image.byte_size();
  for (; pixel < end; pixel += 4) {
    const uint32_t alpha = pixel[3];
    if (alpha == 255) continue;
    for (int c = 0; c < 3; ++c) {
      // Colour 200 at alpha 128 was stored as 100 and comes back as 199. min() caps a colour
      // larger than its alpha.
      pixel[c] = alpha == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, (pixel[c] * 255 + alpha / 2) / alpha));
    }
  }
}

}  // namespace vespolin::thumbnail
