// PNG through libspng, streamed from the file.
#include <spng.h>

#include <memory>

#include "thumbnail/raster/decode_limit.h"
#include "thumbnail/raster/format_codecs.h"
#include "thumbnail/raster/source_file.h"

namespace vespolin::thumbnail::png_codec {
namespace {

struct ContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

std::string png_error(int code) { return std::string("PNG: ") + spng_strerror(code); }

// A decoder over an open file; the file must outlive it.
Result<std::unique_ptr<spng_ctx, ContextFree>, std::string> open_decoder(std::FILE* file) {
  std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(0));
  if (!context) return std::string("PNG: out of memory");
  if (int code = spng_set_png_file(context.get(), file)) return png_error(code);
  return context;
}

Result<spng_ihdr, std::string> read_header(spng_ctx* context) {
  spng_ihdr header;
  if (int code = spng_get_ihdr(context, &header)) return png_error(code);
  return header;
}

// 8-bit RGB without a transparent colour: libspng copies such rows as they are,
// far faster than it converts them to RGBA, so they are widened here instead.
bool is_plain_rgb8(spng_ctx* context, const spng_ihdr& header) {
  spng_trns transparency;
  return header.color_type == SPNG_COLOR_TYPE_TRUECOLOR && header.bit_depth == 8 &&
         spng_get_trns(context, &transparency) == SPNG_ECHUNKAVAIL;
}

// Spreads RGB pixels packed at the start of the buffer to RGBA in place, from the
// last pixel back, so that no pixel is overwritten before it is read.
void widen_rgb_to_rgba(RgbaImage& image) {
  const size_t pixels = size_t{image.width()} * image.height();
  uint8_t* data = image.data();
  for (size_t i = pixels; i-- > 0;) {
    const uint8_t red = data[i * 3];
    const uint8_t green = data[i * 3 + 1];
    const uint8_t blue = data[i * 3 + 2];
    data[i * 4] = red;
    data[i * 4 + 1] = green;
    data[i * 4 + 2] = blue;
    data[i * 4 + 3] = 255;
  }
}

}  // namespace

Result<PixelSize, std::string> read_size(const std::filesystem::path& path) {
  VESPOLIN_TRY_ASSIGN(file, open_for_reading(path));
  VESPOLIN_TRY_ASSIGN(context, open_decoder(file.get()));
  VESPOLIN_TRY_ASSIGN(header, read_header(context.get()));
  return PixelSize{header.width, header.height};
}

Result<DecodedRaster, std::string> decode(const std::filesystem::path& path, uint32_t /*box*/) {
  VESPOLIN_TRY_ASSIGN(file, open_for_reading(path));
  VESPOLIN_TRY_ASSIGN(context, open_decoder(file.get()));
  VESPOLIN_TRY_ASSIGN(header, read_header(context.get()));
  const PixelSize size{header.width, header.height};
  VESPOLIN_TRY(check_decodable(size));
  RgbaImage image(size);
  const bool rgb8 = is_plain_rgb8(context.get(), header);
  const size_t decoded_bytes = rgb8 ? image.byte_size() / 4 * 3 : image.byte_size();
  if (int code = spng_decode_image(context.get(), image.data(), decoded_bytes, rgb8 ? SPNG_FMT_RGB8 : SPNG_FMT_RGBA8,
                                   SPNG_DECODE_TRNS)) {
    return png_error(code);
  }
  if (rgb8) widen_rgb_to_rgba(image);
  return DecodedRaster{std::move(image), size};
}

}  // namespace vespolin::thumbnail::png_codec
