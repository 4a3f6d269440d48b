// Turning a picture upright by its EXIF orientation (1 to 8).
#pragma once

#include <cstdint>

#include "thumbnail/raster/rgba_image.h"

namespace vespolin::thumbnail {

// Applies the transformation an EXIF orientation asks for:
//   2 mirror left to right          3 rotate 180°
//   4 mirror top to bottom          5 rotate 90° clockwise, then mirror left to right
//   6 rotate 90° clockwise          7 rotate 270° clockwise, then mirror left to right
//   8 rotate 270° clockwise
// Orientations 5 to 8 swap width and height. 1 and every other value leave the picture as it is.
RgbaImage apply_orientation(RgbaImage image, uint16_t orientation);

}  // namespace vespolin::thumbnail
