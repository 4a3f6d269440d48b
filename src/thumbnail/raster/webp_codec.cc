// WebP through libwebp. Still pictures larger than the thumbnail are decoded
// straight to its size by libwebp's own area-averaging scaler; animations give
// their first frame through the demuxing library.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "thumbnail/raster/decode_limit.h"
#include "thumbnail/raster/format_codecs.h"
#include "thumbnail/raster/source_file.h"
#include "thumbnail/scale.h"

namespace vespolin::thumbnail::webp_codec {
namespace {

// Enough for the RIFF header and the first chunk's header, which state the size.
constexpr size_t kHeaderBytes = 4096;

std::string webp_error(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "WebP: out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "WebP: invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "WebP: damaged or not a WebP file";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "WebP: unsupported feature";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "WebP: the file is cut short";
    default:
      return "WebP: decoding failed";
  }
}

// Parses only the headers and decodes no pixels, so the start of a file is enough for read_size,
// while decode passes the whole file.
Result<WebPBitstreamFeatures, std::string> read_features(const std::vector<uint8_t>& bytes) {
  WebPBitstreamFeatures features;
  VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status != VP8_STATUS_OK) return webp_error(status);
  return features;
}

struct AnimDecoderDelete {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// The animation decoder composes frames on the full canvas, so the result has the canvas size even
// when the first frame covers only part of it.
Result<RgbaImage, std::string> decode_first_frame(const std::vector<uint8_t>& bytes, PixelSize size) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return std::string("WebP: library version mismatch");
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData data{bytes.data(), bytes.size()};
  std::unique_ptr<WebPAnimDecoder, AnimDecoderDelete> decoder(WebPAnimDecoderNew(&data, &options));
  if (!decoder) return std::string("WebP: damaged animation");
  WebPAnimInfo info;
  // The copy below takes its length from `size`, so a canvas of another size would make it read
  // past the frame or misplace rows.
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || info.canvas_width != size.width ||
      info.canvas_height != size.height) {
    return std::string("WebP: damaged animation");
  }
  uint8_t* frame = nullptr;
  int timestamp = 0;
  // `frame` points into memory the decoder owns and frees on return, hence the copy into an image
  // of our own.
  if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp)) return std::string("WebP: damaged animation frame");
  RgbaImage image(size);
  std::memcpy(image.data(), frame, image.byte_size());
  return image;
}

// Decodes at `target` when that is a reduction, otherwise at `full`, so the caller must take the
// size from the returned image.
Result<RgbaImage, std::string> decode_still(const std::vector<uint8_t>& bytes, PixelSize full, PixelSize target) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return std::string("WebP: library version mismatch");
  // The scaler only averages; enlarging is left to the thumbnail's own resampler.
  const bool shrink = target.width <= full.width && target.height <= full.height && target != full;
  // With a box of 256, a 4000×3000 picture has the target 256×192 and is decoded at that size; a
  // 100×50 one has the target 256×128 and stays at 100×50.
  const PixelSize size = shrink ? target : full;
  if (shrink) {
    config.options.use_scaling = 1;
    config.options.scaled_width = static_cast<int>(size.width);
    config.options.scaled_height = static_cast<int>(size.height);
  }
  RgbaImage image(size);
  config.output.colorspace = MODE_RGBA;
  // libwebp writes straight into the image's buffer, within the stride and size given below, and
  // leaves freeing it to the image.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image.data();
  config.output.u.RGBA.stride = static_cast<int>(image.stride());
  config.output.u.RGBA.size = image.byte_size();
  VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
  // Runs before the status is looked at, so success and failure both release what libwebp holds
  // for the output; the pixels stay, being external memory.
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return webp_error(status);
  return image;
}

}  // namespace

Result<PixelSize, std::string> read_size(const std::filesystem::path& path) {
  VESPOLIN_TRY_ASSIGN(bytes, read_file_start(path, kHeaderBytes));
  VESPOLIN_TRY_ASSIGN(features, read_features(bytes));
  return PixelSize{static_cast<uint32_t>(features.width), static_cast<uint32_t>(features.height)};
}

// Returns the picture's full size beside the pixels, because a still may already have been scaled
// down. The size check comes before any pixel buffer is allocated and applies to the full size,
// even when the still would be decoded smaller.
Result<DecodedRaster, std::string> decode(const std::filesystem::path& path, uint32_t box) {
  VESPOLIN_TRY_ASSIGN(bytes, read_whole_file(path));
  VESPOLIN_TRY_ASSIGN(features, read_features(bytes));
  const PixelSize full{static_cast<uint32_t>(features.width), static_cast<uint32_t>(features.height)};
  VESPOLIN_TRY(check_decodable(full));
  auto image =
      features.has_animation ? decode_first_frame(bytes, full) : decode_still(bytes, full, fit_in_box(full, box));
  if (!image) return std::move(image).error();
  return DecodedRaster{std::move(image).value(), full};
}

}  // namespace vespolin::thumbnail::webp_codec
