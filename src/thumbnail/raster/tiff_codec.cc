// TIFF through libtiff's RGBA interface: the first directory, any photometric
// interpretation libtiff understands (RGB, palette, grey, CMYK, YCbCr, ...).
#include <tiffio.h>

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <memory>

#include "thumbnail/alpha.h"
#include "thumbnail/raster/decode_limit.h"
#include "thumbnail/raster/format_codecs.h"

namespace vespolin::thumbnail::tiff_codec {
namespace {

static_assert(std::endian::native == std::endian::little,
              "libtiff packs RGBA pixels into 32-bit words, which are bytes R, G, B, A only on little-endian machines");

struct TiffClose {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// An open TIFF file with the first error libtiff reported for it. The error
// lives on the heap because libtiff keeps a pointer to it.
struct OpenTiff {
  std::unique_ptr<std::string> first_error;
  std::unique_ptr<TIFF, TiffClose> tiff;

  std::string error(std::string_view fallback) const {
    return "TIFF: " + (first_error->empty() ? std::string(fallback) : *first_error);
  }
};

int keep_first_error(TIFF*, void* user_data, const char* module, const char* format, va_list arguments) {
  auto& first_error = *static_cast<std::string*>(user_data);
  if (first_error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    first_error = module != nullptr ? std::string(module) + ": " + text : text;
  }
  return 1;
}

int ignore_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

Result<OpenTiff, std::string> open_tiff(const std::filesystem::path& path) {
  OpenTiff open{std::make_unique<std::string>(), nullptr};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return std::string("TIFF: out of memory");
  TIFFOpenOptionsSetErrorHandlerExtR(options, keep_first_error, open.first_error.get());
  TIFFOpenOptionsSetWarningHandlerExtR(options, ignore_warning, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxDecodedBytes));
  // "m": read, never map: a file cut short while mapped would end the process.
  open.tiff.reset(TIFFOpenExt(path.c_str(), "rm", options));
  TIFFOpenOptionsFree(options);
  if (!open.tiff) return open.error("cannot open the file");
  return open;
}

}  // namespace

Result<PixelSize, std::string> read_size(const std::filesystem::path& path) {
  VESPOLIN_TRY_ASSIGN(open, open_tiff(path));
  uint32_t width = 0;
  uint32_t height = 0;
  if (!TIFFGetField(open.tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(open.tiff.get(), TIFFTAG_IMAGELENGTH, &height)) {
    return open.error("the first directory has no image size");
  }
  return PixelSize{width, height};
}

Result<DecodedRaster, std::string> decode(const std::filesystem::path& path, uint32_t /*box*/) {
  VESPOLIN_TRY_ASSIGN(open, open_tiff(path));
  char message[1024] = "";
  TIFFRGBAImage reader;
  if (!TIFFRGBAImageOK(open.tiff.get(), message) || !TIFFRGBAImageBegin(&reader, open.tiff.get(), 1, message)) {
    return "TIFF: " + std::string(message);
  }
  std::unique_ptr<TIFFRGBAImage, void (*)(TIFFRGBAImage*)> end_reading(&reader, TIFFRGBAImageEnd);
  const PixelSize size{reader.width, reader.height};
  VESPOLIN_TRY(check_decodable(size));
  // Rows and columns as stored: the caller turns the picture by its EXIF
  // orientation, which is this very tag, so libtiff must not flip it too.
  reader.req_orientation = reader.orientation;
  RgbaImage image(size);
  if (!TIFFRGBAImageGet(&reader, reinterpret_cast<uint32_t*>(image.data()), size.width, size.height)) {
    return open.error("cannot decode the pixels");
  }
  // libtiff hands out associated (premultiplied) alpha, whatever the file stores.
  if (reader.alpha != 0) unpremultiply_alpha(image);
  return DecodedRaster{std::move(image), size};
}

}  // namespace vespolin::thumbnail::tiff_codec
