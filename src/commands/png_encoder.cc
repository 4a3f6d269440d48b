/*
 * Drives libspng through one in-memory encoding: create a context, choose buffer output, set the
 * header, encode, then take the buffer. Each step returns its own error text, and the two deleters
 * free what was acquired on every path.
 */
#include "commands/png_encoder.h"

#include <spng.h>

#include <cstdlib>
#include <memory>

namespace vespolin::commands {
namespace {

struct ContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// libspng hands over a buffer from malloc, so it needs free, not delete.
struct BufferFree {
  void operator()(void* buffer) const { std::free(buffer); }
};

std::string png_error(int code) { return std::string("PNG: ") + spng_strerror(code); }

}  // namespace

Result<std::vector<uint8_t>, std::string> encode_png(thumbnail::PixelSize size, std::span<const uint8_t> pixels) {
  const size_t byte_count = thumbnail::RgbaImage::byte_count(size);
  if (pixels.size() < byte_count) return std::string("PNG: the pixel buffer is shorter than the picture");
  std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) return std::string("PNG: out of memory");
  if (int code = spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1)) return png_error(code);
  spng_ihdr header{};
  header.width = size.width;
  header.height = size.height;
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (int code = spng_set_ihdr(context.get(), &header)) return png_error(code);
  // Passes byte_count, not pixels.size(): libspng wants the exact image length, 2 x 3 x 4 = 24
  // bytes for a 2 by 3 picture.
  if (int code = spng_encode_image(context.get(), pixels.data(), byte_count, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE)) {
    return png_error(code);
  }
  size_t length = 0;
  int code = 0;
  std::unique_ptr<void, BufferFree> buffer(spng_get_png_buffer(context.get(), &length, &code));
  // A null buffer is the sign of failure; `code` then holds the reason.
  if (!buffer) return png_error(code);
  const auto* bytes = static_cast<const uint8_t*>(buffer.get());
  return std::vector<uint8_t>(bytes, bytes + length);
}

}  // namespace vespolin::commands
