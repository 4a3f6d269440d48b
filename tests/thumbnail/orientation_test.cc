#include "thumbnail/orientation.h"

#include <gtest/gtest.h>

#include <string>

namespace vespolin::thumbnail {
namespace {

// A 3 x 2 picture whose pixels carry the letters a to f in their red channel:
//   a b c
//   d e f
RgbaImage lettered() {
  RgbaImage image({3, 2});
  for (int i = 0; i < 6; ++i) {
    uint8_t* pixel = image.data() + i * 4;
    pixel[0] = static_cast<uint8_t>('a' + i);
    pixel[1] = pixel[2] = 0;
    pixel[3] = 255;
  }
  return image;
}

// The letters row by row, rows separated by "/".
std::string letters(const RgbaImage& image) {
  std::string text;
  for (uint32_t y = 0; y < image.height(); ++y) {
    if (y > 0) text += '/';
    for (uint32_t x = 0; x < image.width(); ++x) text += static_cast<char>(image.row(y)[x * 4]);
  }
  return text;
}

TEST(ApplyOrientation, TurnsThePictureUpright) {
  struct Case {
    uint16_t orientation;
    std::string expected;
  };
  const Case cases[] = {
      {1, "abc/def"},  {2, "cba/fed"},  // mirror left to right
      {3, "fed/cba"},                   // rotate 180°
      {4, "def/abc"},                   // mirror top to bottom
      {5, "ad/be/cf"},                  // rotate 90° clockwise, then mirror
      {6, "da/eb/fc"},                  // rotate 90° clockwise
      {7, "fc/eb/da"},                  // rotate 270° clockwise, then mirror
      {8, "cf/be/ad"},                  // rotate 270° clockwise
      {0, "abc/def"},  {9, "abc/def"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(letters(apply_orientation(lettered(), c.orientation)), c.expected) << "orientation " << c.orientation;
  }
}

}  // namespace
}  // namespace vespolin::thumbnail
