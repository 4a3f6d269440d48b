#include "commands/png_encoder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/temp_dir.h"
#include "thumbnail/raster/codec.h"

namespace vespolin::commands {
namespace {

TEST(PngEncoder, WritesExactlyThePixelsGiven) {
  // Three by two pixels with every alpha value kind: opaque, clear, half.
  std::vector<uint8_t> pixels = {255, 0, 0, 255, 0,   255, 0,   0,   0, 0, 255, 128,
                                 1,   2, 3, 4,   250, 251, 252, 253, 9, 8, 7,   255};
  pixels.push_back(42);  // a longer buffer is fine; the extra byte is not used
  auto png = encode_png({3, 2}, pixels);
  ASSERT_TRUE(png) << png.error();

  test_support::TempDir dir;
  test_support::write_file(dir / "out.png", std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
  auto decoded = thumbnail::codec_for_extension("png")->decode(dir / "out.png", 4096);
  ASSERT_TRUE(decoded) << decoded.error();
  ASSERT_EQ(decoded->image.size(), (thumbnail::PixelSize{3, 2}));
  EXPECT_EQ(std::memcmp(decoded->image.data(), pixels.data(), 24), 0);
}

TEST(PngEncoder, RefusesWhatCannotBeAPicture) {
  EXPECT_FALSE(encode_png({0, 0}, {}));
  EXPECT_FALSE(encode_png({0, 5}, {}));
  const std::vector<uint8_t> short_buffer(4 * 4 * 4 - 1);
  auto refused = encode_png({4, 4}, short_buffer);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("shorter"), std::string::npos) << refused.error();
}

}  // namespace
}  // namespace vespolin::commands
