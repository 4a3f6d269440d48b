// Fixture pictures for image tests, made with the command-line tools the test
// machine has (ImageMagick's convert, exiftool), and WebP thumbnails read back.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vespolin::test_support {

// Runs `convert <arguments>`; fails the calling test when it fails. Arguments are
// passed to the shell as written: quote paths with shell_quoted().
void convert(const std::string& arguments);

// Sets the EXIF orientation of a JPEG, PNG or TIFF file in place.
void set_exif_orientation(const std::filesystem::path& path, int orientation);

std::string shell_quoted(const std::filesystem::path& path);

using Rgba = std::array<uint8_t, 4>;

struct WebpPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  bool lossy = false;
  std::vector<uint8_t> rgba;

  Rgba at(uint32_t x, uint32_t y) const;
};

// Decodes a WebP file; none when it is missing or not WebP.
std::optional<WebpPicture> read_webp(const std::filesystem::path& path);

// "(r, g, b, a)", for failure messages.
std::string to_string(const Rgba& pixel);

// True when every channel of `actual` lies within `tolerance` of `expected`.
bool near(const Rgba& actual, const Rgba& expected, int tolerance);

}  // namespace vespolin::test_support
