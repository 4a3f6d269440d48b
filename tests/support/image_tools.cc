/*
 * Makes fixture pictures by running shell commands and reads WebP results back through libwebp as
 * RGBA pixels. Both tools go through run(), which hides their output and reports a non-zero exit
 * as a test failure.
 */
#include "support/image_tools.h"

#include <gtest/gtest.h>
#include <webp/decode.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vespolin::test_support {
namespace {

void run(const std::string& command) {
  const std::string quiet = command + " >/dev/null 2>&1";
  // A fatal assertion returns only from this function; the caller carries on with the failure
  // recorded.
  ASSERT_EQ(std::system(quiet.c_str()), 0) << "fixture command failed: " << command;
}

}  // namespace

std::string shell_quoted(const std::filesystem::path& path) {
  std::string quoted = "'";
  // A quote inside the path closes the string, adds an escaped quote and opens it again: it's
  // becomes 'it'\''s'.
  for (char c : path.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void convert(const std::string& arguments) { run("convert " + arguments); }

void set_exif_orientation(const std::filesystem::path& path, int orientation) {
  // The # after the tag name makes exiftool take the raw number instead of the printed
  // description.
  run("exiftool -q -overwrite_original -Orientation#=" + std::to_string(orientation) + " " + shell_quoted(path));
}

Rgba WebpPicture::at(uint32_t x, uint32_t y) const {
  // Pixels lie row by row, four bytes each: at width 10, (3, 2) starts at (2 * 10 + 3) * 4 = 92.
  // Both coordinates must lie inside the picture.
  const size_t offset = (size_t{y} * width + x) * 4;
  return {rgba[offset], rgba[offset + 1], rgba[offset + 2], rgba[offset + 3]};
}

std::optional<WebpPicture> read_webp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) return std::nullopt;
  int width = 0;
  int height = 0;
  uint8_t* pixels = WebPDecodeRGBA(bytes.data(), bytes.size(), &width, &height);
  if (pixels == nullptr) return std::nullopt;
  // Format 1 is libwebp's value for lossy. The pixels are copied here because the decoder's buffer
  // is freed next.
  WebpPicture picture{static_cast<uint32_t>(width), static_cast<uint32_t>(height), features.format == 1,
                      std::vector<uint8_t>(pixels, pixels + size_t(width) * size_t(height) * 4)};
  WebPFree(pixels);
  return picture;
}

std::string to_string(const Rgba& pixel) {
  return "(" + std::to_string(pixel[0]) + ", " + std::to_string(pixel[1]) + ", " + std::to_string(pixel[2]) + ", " +
         std::to_string(pixel[3]) + ")";
}

bool near(const Rgba& actual, const Rgba& expected, int tolerance) {
  for (size_t c = 0; c < 4; ++c) {
    if (std::abs(int{actual[c]} - int{expected[c]}) > tolerance) return false;
  }
  return true;
}

}  // namespace vespolin::test_support
