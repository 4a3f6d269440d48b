// Conversions between straight and premultiplied alpha. Averaging pixels is only
// right on premultiplied values: otherwise the colour of fully transparent pixels
// bleeds into the visible ones next to them.
#pragma once

#include "thumbnail/raster/rgba_image.h"

namespace vespolin::thumbnail {

// Multiplies red, green and blue by alpha / 255 (rounded). Opaque pixels stay as they are.
void premultiply_alpha(RgbaImage& image);

// The inverse of premultiply_alpha(), as far as 8 bits allow; fully transparent
// pixels become transparent black.
void unpremultiply_alpha(RgbaImage& image);

}  // namespace vespolin::thumbnail
