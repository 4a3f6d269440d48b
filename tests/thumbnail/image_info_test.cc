/*
 * Checks that read_size reports a picture's size as seen upright, or nullopt when it cannot tell.
 * The extension is passed apart from the path and picks the decoder, so a test can pair a file
 * with the wrong one.
 */
#include "thumbnail/image_info.h"

#include <gtest/gtest.h>

#include "support/image_tools.h"
#include "support/temp_dir.h"

namespace vespolin::thumbnail::image_info {
namespace {

using test_support::convert;
using test_support::shell_quoted;
using test_support::TempDir;
using thumbnail::PixelSize;

TEST(ReadSize, ReadsEachFormatsHeader) {
  TempDir dir;
  struct Case {
    std::string file;
    std::string extension;
    std::string format;
  };
  // The third field goes before the output path, where convert takes a prefix that forces a format
  // variant.
  const Case cases[] = {
      {"a.png", "png", ""},   {"a.jpg", "jpg", ""},   {"a.jpeg", "jpeg", ""},    {"a.gif", "gif", ""},
      {"a.webp", "webp", ""}, {"a.tiff", "tiff", ""}, {"a.bmp", "bmp", "BMP3:"},
  };
  for (const auto& c : cases) {
    // The sides differ, so a swapped width and height would be noticed.
    convert("-size 321x123 xc:red " + c.format + shell_quoted(dir / c.file));
    EXPECT_EQ(read_size(dir / c.file, c.extension, 1), (PixelSize{321, 123})) << c.file;
  }
}

TEST(ReadSize, SwapsSidesForOrientationsFiveToEight) {
  TempDir dir;
  const std::filesystem::path file = dir / "photo.jpg";
  convert("-size 40x30 xc:gray " + shell_quoted(file));
  // The orientation comes from the argument, as the file carries no tag of its own. The values 0
  // and 9 lie outside the valid 1 to 8 and leave the sides as they are.
  for (uint16_t orientation = 0; orientation <= 9; ++orientation) {
    const PixelSize expected = orientation >= 5 && orientation <= 8 ? PixelSize{30, 40} : PixelSize{40, 30};
    EXPECT_EQ(read_size(file, "jpg", orientation), expected) << "orientation " << orientation;
  }
}

TEST(ReadSize, NoneWithoutADecoderOrAReadableHeader) {
  TempDir dir;
  convert("-size 10x10 xc:red " + shell_quoted(dir / "picture.png"));
  test_support::write_file(dir / "drawing.svg",
                           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>");
  test_support::write_file(dir / "damaged.gif", "GIF8");
  struct Case {
    std::string file;
    std::string extension;
  };
  // A valid PNG named as jpg gives nothing: there is no fallback to guessing by content.
  const Case cases[] = {
      {"drawing.svg", "svg"}, {"picture.png", "heic"},  // no decoder for the extension
      {"picture.png", "jpg"}, {"damaged.gif", "gif"},   // the named decoder cannot read it
      {"missing.png", "png"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_size(dir / c.file, c.extension, 1), std::nullopt) << c.file << " as " << c.extension;
  }
}

}  // namespace
}  // namespace vespolin::thumbnail::image_info
