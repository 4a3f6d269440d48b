#include "media/exif.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/image_tools.h"
#include "support/temp_dir.h"

namespace vespolin::media::exif {
namespace {

using test_support::convert;
using test_support::set_exif_orientation;
using test_support::shell_quoted;
using test_support::TempDir;

// A real JPEG with an APP1 segment inserted after its start marker whose EXIF
// record holds one Orientation field of the given TIFF type and value.
std::string jpeg_with_orientation_field(const std::filesystem::path& base, uint16_t type, uint32_t value) {
  std::ifstream in(base, std::ios::binary);
  std::string jpeg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string tiff("II*\0\x08\0\0\0", 8);
  auto u16 = [&tiff](uint32_t v) { tiff += {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; };
  auto u32 = [&u16](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  u16(1);       // one entry
  u16(0x0112);  // Orientation
  u16(type);
  u32(1);  // one value, stored in the entry itself
  u32(value);
  u32(0);  // no next directory
  const std::string payload = std::string("Exif\0\0", 6) + tiff;
  const size_t length = payload.size() + 2;
  const std::string segment =
      std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + payload;
  return jpeg.insert(2, segment);
}

TEST(ReadOrientation, TakesTheFirstValueOfAnUnsignedField) {
  TempDir dir;
  convert("-size 8x8 xc:red " + shell_quoted(dir / "base.jpg"));
  struct Case {
    uint16_t type;
    uint32_t value;
    std::optional<uint16_t> expected;
  };
  const Case cases[] = {
      {3, 6, 6},             // SHORT
      {1, 3, 3},             // BYTE
      {4, 0x10008, 8},       // LONG: its low 16 bits
      {3, 9, 9},             // no range check
      {9, 6, std::nullopt},  // SLONG is not accepted
  };
  for (const auto& c : cases) {
    test_support::write_file(dir / "field.jpg", jpeg_with_orientation_field(dir / "base.jpg", c.type, c.value));
    EXPECT_EQ(read_orientation(dir / "field.jpg"), c.expected) << "type " << c.type << " value " << c.value;
  }
}

TEST(ReadOrientation, ReadsTheContainersByContent) {
  TempDir dir;
  for (std::string name : {"photo.jpg", "photo.png", "photo.webp", "photo.tiff"}) {
    const std::filesystem::path file = dir / name;
    convert("-size 8x8 xc:red " + shell_quoted(file));
    set_exif_orientation(file, 6);
    EXPECT_EQ(read_orientation(file), 6) << name;
  }
  std::filesystem::copy_file(dir / "photo.jpg", dir / "jpeg-named.png");
  EXPECT_EQ(read_orientation(dir / "jpeg-named.png"), 6);
}

TEST(ReadOrientation, NoneWithoutAReadableField) {
  TempDir dir;
  convert("-size 8x8 xc:red " + shell_quoted(dir / "plain.jpg"));
  convert("-size 8x8 xc:red BMP3:" + shell_quoted(dir / "picture.bmp"));
  test_support::write_file(dir / "text.jpg", "not a picture");
  for (std::string name : {"plain.jpg", "picture.bmp", "text.jpg", "missing.jpg"}) {
    EXPECT_EQ(read_orientation(dir / name), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace vespolin::media::exif
