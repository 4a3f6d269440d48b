// The decoders behind codec_for_extension(), one namespace per format; each
// implements the two calls of RasterCodec.
#pragma once

#include "thumbnail/raster/codec.h"

namespace vespolin::thumbnail {

namespace png_codec {
Result<PixelSize, std::string> read_size(const std::filesystem::path& path);
Result<DecodedRaster, std::string> decode(const std::filesystem::path& path, uint32_t box);
}  // namespace png_codec

namespace jpeg_codec {
Result<PixelSize, std::string> read_size(const std::filesystem::path& path);
Result<DecodedRaster, std::string> decode(const std::filesystem::path& path, uint32_t box);
}  // namespace jpeg_codec

namespace gif_codec {
Result<PixelSize, std::string> read_size(const std::filesystem::path& path);
Result<DecodedRaster, std::string> decode(const std::filesystem::path& path, uint32_t box);
}  // namespace gif_codec

namespace webp_codec {
Result<PixelSize, std::string> read_size(const std::filesystem::path& path);
Result<DecodedRaster, std::string> decode(const std::filesystem::path& path, uint32_t box);
}  // namespace webp_codec

namespace tiff_codec {
Result<PixelSize, std::string> read_size(const std::filesystem::path& path);
Result<DecodedRaster, std::string> decode(const std::filesystem::path& path, uint32_t box);
}  // namespace tiff_codec

namespace bmp_codec {
Result<PixelSize, std::string> read_size(const std::filesystem::path& path);
Result<DecodedRaster, std::string> decode(const std::filesystem::path& path, uint32_t box);
}  // namespace bmp_codec

}  // namespace vespolin::thumbnail
