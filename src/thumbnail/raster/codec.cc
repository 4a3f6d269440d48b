/*
 * Maps a file extension to the pair of functions that read and decode its format. The table points
 * to constants that live as long as the program, so callers may keep the returned pointer.
 */
#include "thumbnail/raster/codec.h"

#include <array>
#include <utility>

#include "thumbnail/raster/format_codecs.h"

namespace vespolin::thumbnail {
namespace {

constexpr RasterCodec kPng{png_codec::read_size, png_codec::decode};
constexpr RasterCodec kJpeg{jpeg_codec::read_size, jpeg_codec::decode};
constexpr RasterCodec kGif{gif_codec::read_size, gif_codec::decode};
constexpr RasterCodec kWebp{webp_codec::read_size, webp_codec::decode};
constexpr RasterCodec kTiff{tiff_codec::read_size, tiff_codec::decode};
constexpr RasterCodec kBmp{bmp_codec::read_size, bmp_codec::decode};

// Both JPEG spellings share one codec.
constexpr std::array<std::pair<std::string_view, const RasterCodec*>, 7> kByExtension{{
    {"png", &kPng},
    {"jpg", &kJpeg},
    {"jpeg", &kJpeg},
    {"gif", &kGif},
    {"webp", &kWebp},
    {"tiff", &kTiff},
    {"bmp", &kBmp},
}};

}  // namespace

// Names are compared exactly: "PNG" or "tif" finds nothing and gives null.
const RasterCodec* codec_for_extension(std::string_view extension) {
  for (const auto& [name, codec] : kByExtension) {
    if (name == extension) return codec;
  }
  return nullptr;
}

}  // namespace vespolin::thumbnail
