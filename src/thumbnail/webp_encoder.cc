/*
 * Turns an RGBA image into the bytes of a lossy WebP file. encode_webp checks the settings,
 * imports the pixels into a libwebp picture and lets the encoder append its output to a memory
 * writer, which is copied into the returned vector. Encoding owns both the picture and the writer,
 * and encoding_error words libwebp's failures.
 */
#include "thumbnail/webp_encoder.h"

#include <webp/encode.h>

namespace vespolin::thumbnail {
namespace {

std::string encoding_error(WebPEncodingError code) {
  switch (code) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
      return "WebP: out of memory";
    case VP8_ENC_ERROR_BAD_DIMENSION:
      return "WebP: a picture may be at most " + std::to_string(kMaxWebpSide) + " pixels on each side";
    case VP8_ENC_ERROR_FILE_TOO_BIG:
      return "WebP: the encoded picture is too big";
    default:
      return "WebP: encoding failed (error " + std::to_string(static_cast<int>(code)) + ")";
  }
}

// Frees the picture's buffers and the written bytes on every way out.
struct Encoding {
  WebPPicture picture;
  WebPMemoryWriter writer;

  Encoding() {
    WebPPictureInit(&picture);
    WebPMemoryWriterInit(&writer);
  }
  // Both members hold raw buffers that the destructor frees, so a copy would free them twice.
  Encoding(const Encoding&) = delete;
  Encoding& operator=(const Encoding&) = delete;
  ~Encoding() {
    WebPPictureFree(&picture);
    WebPMemoryWriterClear(&writer);
  }
};

}  // namespace

Result<std::vector<uint8_t>, std::string> encode_webp(const RgbaImage& image) {
  WebPConfig config;
  if (!WebPConfigInit(&config)) return std::string("WebP: library version mismatch");
  config.lossless = 0;
  config.quality = 80.0f;
  config.alpha_compression = 1;
  if (!WebPValidateConfig(&config)) return std::string("WebP: invalid encoder settings");

  Encoding encoding;
  WebPPicture& picture = encoding.picture;
  picture.use_argb = 1;
  picture.width = static_cast<int>(image.width());
  picture.height = static_cast<int>(image.height());
  if (!WebPPictureImportRGBA(&picture, image.data(), static_cast<int>(image.stride()))) {
    // A failed import that set no error code is reported as out of memory.
    return encoding_error(picture.error_code != VP8_ENC_OK ? picture.error_code : VP8_ENC_ERROR_OUT_OF_MEMORY);
  }
  picture.writer = WebPMemoryWrite;
  // WebPMemoryWrite finds its destination through custom_ptr, so both must be set before encoding.
  picture.custom_ptr = &encoding.writer;
  if (!WebPEncode(&config, &picture)) return encoding_error(picture.error_code);
  return std::vector<uint8_t>(encoding.writer.mem, encoding.writer.mem + encoding.writer.size);
}

}  // namespace vespolin::thumbnail
