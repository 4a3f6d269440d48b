// Thumbnail sizes and the resampler that produces them.
#pragma once

#include <cstdint>

#include "thumbnail/raster/rgba_image.h"

namespace vespolin::thumbnail {

// The size that fits `source` into a square of `box` pixels: both sides are
// multiplied by min(box / width, box / height) (so small pictures are enlarged),
// rounded half away from zero and kept at least 1. `source` has no zero side.
PixelSize fit_in_box(PixelSize source, uint32_t box);

// Resamples to exactly `target`, each axis on its own: shrinking averages the
// source area under each target pixel (partial pixels weighted by their share),
// enlarging blends the two nearest source pixels linearly. All four channels are
// treated alike, so transparent pictures should be premultiplied first.
RgbaImage resample(const RgbaImage& source, PixelSize target);

}  // namespace vespolin::thumbnail
