/*
 * Builds the upright picture by walking the result and asking source_of() where each pixel comes
 * from, so every result pixel is written once.
 */
#include "thumbnail/orientation.h"

#include <cstring>

namespace vespolin::thumbnail {
namespace {

// Where the result's pixel (x, y) comes from in a source of width w and height h.
struct SourcePoint {
  uint32_t x;
  uint32_t y;
};

// x and y count in the result, w and h in the source. For a 3 x 2 source and orientation 6, result
// (0, 0) reads source (0, 1), the bottom left corner.
SourcePoint source_of(uint16_t orientation, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  switch (orientation) {
    case 2:
      return {w - 1 - x, y};
    case 3:
      return {w - 1 - x, h - 1 - y};
    case 4:
      return {x, h - 1 - y};
    case 5:
      return {y, x};
    case 6:
      return {y, h - 1 - x};
    case 7:
      return {w - 1 - y, h - 1 - x};
    case 8:
      return {w - 1 - y, x};
    default:
      return {x, y};
  }
}

}  // namespace

RgbaImage apply_orientation(RgbaImage image, uint16_t orientation) {
  // Values without a transformation return before a second picture is allocated.
  if (orientation < 2 || orientation > 8) return image;
  const uint32_t w = image.width();
  const uint32_t h = image.height();
  const bool swaps_sides = orientation >= 5;
  RgbaImage result(swaps_sides ? PixelSize{h, w} : PixelSize{w, h});
  for (uint32_t y = 0; y < result.height(); ++y) {
    uint8_t* out = result.row(y);
    for (uint32_t x = 0; x < result.width(); ++x, out += 4) {
      SourcePoint from = source_of(orientation, x, y, w, h);
      std::memcpy(out, image.row(from.y) + size_t{from.x} * 4, 4);
    }
  }
  return result;
}

}  // namespace vespolin::thumbnail
