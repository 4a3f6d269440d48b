#include "thumbnail/scale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vespolin::thumbnail {
namespace {

TEST(FitInBox, LongerSideBecomesTheBox) {
  struct Case {
    PixelSize source;
    PixelSize expected;
  };
  const Case cases[] = {
      {{4000, 3000}, {512, 384}}, {{3000, 4000}, {384, 512}}, {{100, 50}, {512, 256}},  // small pictures are enlarged
      {{512, 512}, {512, 512}},   {{1, 10000}, {1, 512}},  // the narrow side never drops below 1
      {{10000, 1}, {512, 1}},     {{1024, 3}, {512, 2}},   // 1.5 rounds away from zero
      {{3000, 2000}, {512, 341}},                          // 341.33 rounds down
      {{2000, 3000}, {341, 512}},
  };
  for (const auto& c : cases) {
    PixelSize fitted = fit_in_box(c.source, 512);
    EXPECT_EQ(fitted, c.expected) << c.source.width << " x " << c.source.height << " gave " << fitted.width << " x "
                                  << fitted.height;
  }
}

// A one-row picture whose red channel holds `values`; the other channels 0, alpha opaque.
RgbaImage red_row(const std::vector<uint8_t>& values) {
  RgbaImage image({static_cast<uint32_t>(values.size()), 1});
  for (size_t x = 0; x < values.size(); ++x) {
    uint8_t* pixel = image.data() + x * 4;
    pixel[0] = values[x];
    pixel[1] = 0;
    pixel[2] = 0;
    pixel[3] = 255;
  }
  return image;
}

std::vector<uint8_t> red_values(const RgbaImage& image) {
  std::vector<uint8_t> values;
  for (uint32_t x = 0; x < image.width(); ++x) values.push_back(image.data()[x * 4]);
  return values;
}

TEST(Resample, AveragesTheAreaUnderEachTargetPixel) {
  struct Case {
    std::vector<uint8_t> source;
    uint32_t width;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {{0, 100, 200, 250}, 2, {50, 225}},  // whole pixels
      {{0, 90, 180}, 2, {30, 150}},        // the middle pixel is shared half and half
      {{10, 20, 30, 40, 50, 60, 70}, 1, {40}},
      {{0, 200}, 4, {0, 50, 150, 200}},  // enlarging blends neighbours
      {{0, 255, 0}, 3, {0, 255, 0}},     // same size: unchanged
  };
  for (const auto& c : cases) {
    RgbaImage result = resample(red_row(c.source), {c.width, 1});
    EXPECT_EQ(red_values(result), c.expected) << "from " << c.source.size() << " to " << c.width;
  }
}

TEST(Resample, KeepsAFlatColourFlatAtAnySize) {
  // Weights that do not add up to the whole show as a colour drift somewhere.
  const PixelSize sources[] = {{997, 13}, {13, 997}, {3, 2}, {1, 1}, {4000, 3}};
  const PixelSize targets[] = {{512, 7}, {7, 512}, {512, 341}, {512, 512}, {512, 1}};
  for (size_t i = 0; i < std::size(sources); ++i) {
    RgbaImage source(sources[i]);
    for (size_t p = 0; p < source.byte_size(); p += 4) {
      const uint8_t colour[4] = {12, 130, 250, 77};
      std::memcpy(source.data() + p, colour, 4);
    }
    RgbaImage result = resample(source, targets[i]);
    ASSERT_EQ(result.size(), targets[i]);
    for (size_t p = 0; p < result.byte_size(); p += 4) {
      const uint8_t* pixel = result.data() + p;
      ASSERT_TRUE(pixel[0] == 12 && pixel[1] == 130 && pixel[2] == 250 && pixel[3] == 77)
          << "pixel " << p / 4 << " of " << targets[i].width << " x " << targets[i].height;
    }
  }
}

TEST(Resample, ShrinksColumnsAndRowsAlike) {
  // 2 x 4, each row one grey level: shrinking to 1 x 2 averages row pairs.
  RgbaImage source({2, 4});
  const uint8_t rows[4] = {0, 40, 100, 200};
  for (uint32_t y = 0; y < 4; ++y) std::memset(source.row(y), rows[y], source.stride());
  RgbaImage result = resample(source, {1, 2});
  EXPECT_EQ(result.row(0)[0], 20);
  EXPECT_EQ(result.row(1)[0], 150);
}

}  // namespace
}  // namespace vespolin::thumbnail
