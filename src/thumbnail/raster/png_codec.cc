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

Result<PixelSize, std::string> header_size(spng_ctx* context) {
  spng_ihdr header;
  if (int code = spng_get_ihdr(context, &header)) return png_error(code);
  return PixelSize{header.width, header.height};
}

}  // namespace

Result<PixelSize, std::string> read_size(const std::filesystem::path& path) {
  VESPOLIN_TRY_ASSIGN(file, open_for_reading(path));
  VESPOLIN_TRY_ASSIGN(context, open_decoder(file.get()));
  return header_size(context.get());
}

Result<DecodedRaster, std::string> decode(const std::filesystem::path& path, uint32_t /*box*/) {
  VESPOLIN_TRY_ASSIGN(file, open_for_reading(path));
  VESPOLIN_TRY_ASSIGN(context, open_decoder(file.get()));
  VESPOLIN_TRY_ASSIGN(size, header_size(context.get()));
  VESPOLIN_TRY(check_decodable(size));
  RgbaImage image(size);
  if (int code = spng_decode_image(context.get(), image.data(), image.byte_size(), SPNG_FMT_RGBA8,
                                   SPNG_DECODE_TRNS)) {
    return png_error(code);
  }
  return DecodedRaster{std::move(image), size};
}

}  // namespace vespolin::thumbnail::png_codec
