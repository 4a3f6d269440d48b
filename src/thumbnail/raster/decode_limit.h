// The one limit every decoder applies before it allocates pixels.
#pragma once

#include <cstdint>
#include <string>

#include "result.h"
#include "thumbnail/raster/rgba_image.h"

namespace vespolin::thumbnail {

// Decoded RGBA pixels may need at most 512 MiB.
inline constexpr uint64_t kMaxDecodedBytes = uint64_t{512} << 20;

// Refuses a header size that cannot be decoded: a zero width or height, or RGBA
// pixels above kMaxDecodedBytes. The error is the text a decoder reports.
Result<void, std::string> check_decodable(PixelSize size);

}  // namespace vespolin::thumbnail
