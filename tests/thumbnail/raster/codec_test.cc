/*
 * Drives the raster codecs end to end: a codec is looked up by file extension, then asked for an
 * image's size or for its pixels. Sample pictures come from ImageMagick command lines, while
 * damaged, forged and run-length files are patched or built byte by byte with the helpers at the
 * top. The fixture makes one four-colour picture in each format before the first test, and the
 * tests add their own files to the same directory. Results are judged by sizes, by a few sampled
 * pixels within a tolerance, or by parts of the error text.
 */
#include "thumbnail/raster/codec.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "support/image_tools.h"
#include "support/temp_dir.h"

namespace vespolin::thumbnail {
namespace {

using test_support::convert;
using test_support::near;
using test_support::Rgba;
using test_support::shell_quoted;
using test_support::TempDir;
using test_support::write_file;

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kLime{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kClear{0, 0, 0, 0};

Rgba pixel_at(const RgbaImage& image, uint32_t x, uint32_t y) {
  // Pixels are four bytes in R, G, B, A order. Neither coordinate is checked, so callers assert
  // the image size first or rely on a size they know.
  const uint8_t* pixel = image.row(y) + size_t{x} * 4;
  return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Overwrites bytes in place and never grows the string, so at + 1 must already lie inside it. Bits
// above the lowest 16 are dropped.
void put_u16_le(std::string& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}
void put_u32_le(std::string& bytes, size_t at, uint32_t value) {
  put_u16_le(bytes, at, value & 0xFFFF);
  put_u16_le(bytes, at + 2, value >> 16);
}
void put_u16_be(std::string& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<char>(value >> 8 & 0xFF);
  bytes[at + 1] = static_cast<char>(value & 0xFF);
}
void put_u32_be(std::string& bytes, size_t at, uint32_t value) {
  put_u16_be(bytes, at, value >> 16);
  put_u16_be(bytes, at + 2, value & 0xFFFF);
}

// The CRC-32 that PNG chunks carry, computed bit by bit from the lowest bit with the reflected
// polynomial. Both the all-ones start and the final inversion belong to the definition; leaving
// out either gives a checksum the PNG decoder rejects.
uint32_t crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

// A BMP file with a BITMAPINFOHEADER, a colour table of `palette` (B, G, R, 0
// per entry) and `pixels` as the pixel data.
std::string bmp_file(int32_t width, int32_t height, uint16_t bits, uint32_t compression, std::string_view palette,
                     std::string_view pixels) {
  // The 14-byte file header and the 40-byte info header start zeroed, so the fields not set below,
  // such as the resolution, stay zero.
  std::string bytes(14 + 40, '\0');
  // Pixel data follows the colour table directly: with a palette of 8 bytes it starts at 54 + 8 =
  // 62.
  const auto offset = static_cast<uint32_t>(bytes.size() + palette.size());
  bytes[0] = 'B';
  bytes[1] = 'M';
  put_u32_le(bytes, 2, static_cast<uint32_t>(offset + pixels.size()));
  put_u32_le(bytes, 10, offset);
  put_u32_le(bytes, 14, 40);
  put_u32_le(bytes, 18, static_cast<uint32_t>(width));
  put_u32_le(bytes, 22, static_cast<uint32_t>(height));
  put_u16_le(bytes, 26, 1);
  put_u16_le(bytes, 28, bits);
  put_u32_le(bytes, 30, compression);
  // An entry takes four bytes, so 8 bytes count as 2 colours. A zero here means a full table in
  // BMP, 256 entries at 8 bits.
  put_u32_le(bytes, 46, static_cast<uint32_t>(palette.size() / 4));
  bytes.append(palette);
  // The length is not matched against width and height, which lets tests build files whose pixel
  // data is missing or too short.
  bytes.append(pixels);
  return bytes;
}

// The four quadrants of the test picture, in its full size of 300 x 200.
void expect_quadrants(const RgbaImage& image) {
  // A wrong size leaves this helper before any pixel is read out of range, but the calling test
  // goes on.
  ASSERT_EQ(image.size(), (PixelSize{300, 200}));
  // Each sample is the centre of a 150 x 100 quadrant, far from the edges where lossy compression
  // mixes colours. The tolerance of 8 absorbs what JPEG changes in flat areas.
  EXPECT_TRUE(near(pixel_at(image, 75, 50), kRed, 8)) << test_support::to_string(pixel_at(image, 75, 50));
  EXPECT_TRUE(near(pixel_at(image, 225, 50), kLime, 8)) << test_support::to_string(pixel_at(image, 225, 50));
  EXPECT_TRUE(near(pixel_at(image, 75, 150), kBlue, 8)) << test_support::to_string(pixel_at(image, 75, 150));
  EXPECT_TRUE(near(pixel_at(image, 225, 150), kWhite, 8)) << test_support::to_string(pixel_at(image, 225, 150));
}

// Blue is index 0, red index 1.
constexpr std::string_view kBlueRedPalette{"\xFF\x00\x00\x00\x00\x00\xFF\x00", 8};

// The directory is shared by the whole suite, so a file name written by one test must not clash
// with another's, and no test may create a file with the stem "missing".
class RasterCodecs : public testing::Test {
 protected:
  // One picture of four 150 x 100 quadrants (red, lime / blue, white) in every format.
  static void SetUpTestSuite() {
    // Must come before the first path() call, which dereferences dir_.
    dir_ = std::make_unique<TempDir>();
    const std::string png = shell_quoted(path("quadrants.png"));
    // "+append" joins side by side and "-append" stacks, giving 150 + 150 by 100 + 100 pixels. The
    // parentheses are escaped for the shell.
    convert(
        "-size 150x100 xc:red -size 150x100 xc:lime +append \\( -size 150x100 xc:blue -size 150x100 xc:white "
        "+append \\) -append " +
        png);
    convert(png + " -quality 95 " + shell_quoted(path("quadrants.jpg")));
    convert(png + " " + shell_quoted(path("quadrants.gif")));
    convert(png + " -define webp:lossless=true " + shell_quoted(path("quadrants.webp")));
    convert(png + " " + shell_quoted(path("quadrants.tiff")));
    convert(png + " BMP3:" + shell_quoted(path("quadrants.bmp")));
    // The PNG decoder reads plain 8-bit RGB another way than the other colour types.
    convert(png + " PNG24:" + shell_quoted(path("quadrants-rgb.png")));
    // Sixteen bits per channel, so the decoder has to reduce the samples to the 8 bits of
    // RgbaImage.
    convert(png + " PNG48:" + shell_quoted(path("quadrants-rgb16.png")));
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static std::filesystem::path path(std::string_view name) { return *dir_ / name; }

  // substr(1) drops the dot, turning ".png" into "png". The codec pointer is used unchecked, so
  // the file needs an extension that has a codec.
  static Result<DecodedRaster, std::string> decode(const std::filesystem::path& file, uint32_t box = 512) {
    return codec_for_extension(file.extension().string().substr(1))->decode(file, box);
  }

  // Static because googletest builds a new fixture object for each test, while the suite set-up
  // runs once without an object.
  static std::unique_ptr<TempDir> dir_;
};
std::unique_ptr<TempDir> RasterCodecs::dir_;

TEST_F(RasterCodecs, ReadEveryFormatWithItsSizeAndColours) {
  for (std::string name : {"quadrants.png", "quadrants-rgb.png", "quadrants-rgb16.png", "quadrants.jpg",
                           "quadrants.gif", "quadrants.webp", "quadrants.tiff", "quadrants.bmp"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path file = path(name);
    const RasterCodec* codec = codec_for_extension(file.extension().string().substr(1));
    ASSERT_NE(codec, nullptr);
    auto size = codec->read_size(file);
    ASSERT_TRUE(size) << size.error();
    EXPECT_EQ(*size, (PixelSize{300, 200}));

    // The box of 512 is larger than the picture, so decoding must neither shrink nor enlarge it.
    auto decoded = codec->decode(file, 512);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->full_size, (PixelSize{300, 200}));
    expect_quadrants(decoded->image);
  }
}

TEST_F(RasterCodecs, OnlyTheSixFormatsHaveACodec) {
  for (std::string_view extension : {"png", "jpg", "jpeg", "gif", "webp", "tiff", "bmp"}) {
    EXPECT_NE(codec_for_extension(extension), nullptr) << extension;
  }
  // The lookup is exact and case-sensitive: "JPG" and "tif" find nothing although "jpg" and "tiff"
  // do.
  for (std::string_view extension : {"svg", "avif", "heic", "tif", "JPG", "pdf", ""}) {
    EXPECT_EQ(codec_for_extension(extension), nullptr) << extension;
  }
}

// A codec may shrink while decoding, but not below the box: a JPEG scale of 1/8 would turn 2048 x
// 1536 into 256 x 192, too small for 512. full_size must still report the stored size.
TEST_F(RasterCodecs, ReducedDecodingStaysAtLeastTheThumbnailSize) {
  convert("-size 2048x1536 gradient:red-blue -quality 90 " + shell_quoted(path("large.jpg")));
  convert("-size 1024x768 gradient:red-blue " + shell_quoted(path("large.webp")));
  struct Case {
    std::string file;
    PixelSize full;
    PixelSize decoded;
  };
  const Case cases[] = {
      {"large.jpg", {2048, 1536}, {512, 384}},  // DCT scale 1/4 is exactly the thumbnail
      {"large.webp", {1024, 768}, {512, 384}},  // scaled while decoding
  };
  for (const auto& c : cases) {
    auto decoded = decode(path(c.file));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->full_size, c.full) << c.file;
    EXPECT_EQ(decoded->image.size(), c.decoded) << c.file;
  }
}

TEST_F(RasterCodecs, CmykJpegComesOutInRgb) {
  const std::filesystem::path file = path("cmyk.jpg");
  convert("-size 64x64 xc:red -colorspace CMYK -quality 95 " + shell_quoted(file));
  auto decoded = decode(file);
  ASSERT_TRUE(decoded) << decoded.error();
  Rgba centre = pixel_at(decoded->image, 32, 32);
  // The tolerance is wider than elsewhere because the red passes through CMYK as well as lossy
  // compression.
  EXPECT_TRUE(near(centre, kRed, 24)) << test_support::to_string(centre);
}

TEST_F(RasterCodecs, JpegDamagedAfterItsImageDataStillGivesThePicture) {
  convert(shell_quoted(path("quadrants.png")) + " -quality 95 -interlace JPEG " +
          shell_quoted(path("quadrants-progressive.jpg")));
  // The end marker damaged into a second start-of-image marker: libjpeg stops
  // there, after the whole picture (baseline) or all of its scans (progressive).
  auto end_made_start = [](std::string jpeg) {
    // EXPECT rather than ASSERT, since a fatal assertion only compiles in a function returning
    // void.
    EXPECT_TRUE(jpeg.ends_with("\xFF\xD9"));
    jpeg.back() = '\xD8';
    return jpeg;
  };
  // A stray marker code in place of the last scan's data, and nothing after it.
  auto cut_by_a_stray_marker = [](std::string jpeg) {
    // Inside compressed data JPEG follows an FF byte with 00 or a restart marker, so the last FF
    // DA is a real start-of-scan marker.
    const size_t last_scan = jpeg.rfind("\xFF\xDA");
    EXPECT_NE(last_scan, std::string::npos);
    // The earlier scans already cover the picture at lower precision, so the flat quadrants should
    // still be within tolerance.
    return jpeg.substr(0, last_scan) + "\xFF\xD8";
  };
  struct Case {
    std::string file;
    std::string bytes;
  };
  const Case cases[] = {
      {"end-made-start.jpg", end_made_start(read_bytes(path("quadrants.jpg")))},
      {"progressive-end-made-start.jpg", end_made_start(read_bytes(path("quadrants-progressive.jpg")))},
      {"progressive-cut.jpg", cut_by_a_stray_marker(read_bytes(path("quadrants-progressive.jpg")))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    write_file(path(c.file), c.bytes);
    auto decoded = decode(path(c.file));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->full_size, (PixelSize{300, 200}));
    expect_quadrants(decoded->image);
  }
}

TEST_F(RasterCodecs, TiffKeepsItsStoredOrientationForTheCallerToApply) {
  // The Orientation tag says "turn me"; the decoder must hand out the rows as
  // stored, or the picture would be turned twice.
  const std::filesystem::path file = path("oriented.tiff");
  convert(shell_quoted(path("quadrants.png")) + " -orient RightTop " + shell_quoted(file));
  auto decoded = decode(file);
  ASSERT_TRUE(decoded) << decoded.error();
  ASSERT_EQ(decoded->image.size(), (PixelSize{300, 200}));
  // Turning by 90 degrees would have given 200 x 300. These two corners also rule out changes that
  // keep the size: a half turn would put white at the top left, a mirroring lime or blue.
  EXPECT_TRUE(near(pixel_at(decoded->image, 10, 10), kRed, 8));
  EXPECT_TRUE(near(pixel_at(decoded->image, 290, 10), kLime, 8));
}

TEST_F(RasterCodecs, TransparencyIsKept) {
  // Half of 255 is 127.5, hence 128. Red stays 255 because colours are not multiplied by alpha;
  // otherwise it would be near 128 too.
  const Rgba half_red{255, 0, 0, 128};
  struct Case {
    std::string file;
    std::string format;
  };
  // The prefixes force a variant with an alpha channel. The WebP option in the command below has
  // no effect on the other formats.
  const Case cases[] = {{"alpha.png", "PNG32:"}, {"alpha.webp", ""}, {"alpha.tiff", ""}, {"alpha.bmp", "BMP:"}};
  for (const auto& c : cases) {
    convert("-size 8x8 xc:\"rgba(255,0,0,0.5)\" -define webp:lossless=true " + c.format + shell_quoted(path(c.file)));
    auto decoded = decode(path(c.file));
    ASSERT_TRUE(decoded) << c.file << ": " << decoded.error();
    Rgba pixel = pixel_at(decoded->image, 4, 4);
    EXPECT_TRUE(near(pixel, half_red, 2)) << c.file << ": " << test_support::to_string(pixel);
  }
}

// The byte strings are given explicit lengths because they contain zeros, at which a plain literal
// would end. The literal run of three indices is padded with a zero to an even length.
TEST_F(RasterCodecs, RunLengthEncodedBmp) {
  // RLE8, 4 x 2, bottom row first: four red; then, in the top row, the literal
  // run blue, red, blue and the end of the picture, which leaves one pixel unset.
  write_file(path("rle8.bmp"), bmp_file(4, 2, 8, 1, kBlueRedPalette,
                                        std::string("\x04\x01\x00\x00\x00\x03\x00\x01\x00\x00\x00\x01", 12)));
  // RLE4, 4 x 1: a run of three alternating nibbles (red, blue, red), then the end.
  write_file(path("rle4.bmp"), bmp_file(4, 1, 4, 2, kBlueRedPalette, std::string("\x03\x10\x00\x01", 4)));
  struct Case {
    std::string file;
    std::vector<Rgba> top_row;
  };
  // Pixels the runs never reach must be transparent, not palette index 0, which would show as
  // blue.
  const Case cases[] = {
      {"rle8.bmp", {kBlue, kRed, kBlue, kClear}},
      {"rle4.bmp", {kRed, kBlue, kRed, kClear}},
  };
  for (const auto& c : cases) {
    auto decoded = decode(path(c.file));
    ASSERT_TRUE(decoded) << c.file << ": " << decoded.error();
    for (uint32_t x = 0; x < 4; ++x) {
      EXPECT_EQ(pixel_at(decoded->image, x, 0), c.top_row[x]) << c.file << " pixel " << x;
    }
  }
  // The run stored first in the file must come out as the lower row, y = 1.
  auto rle8 = decode(path("rle8.bmp"));
  for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(pixel_at(rle8->image, x, 1), kRed) << "bottom row pixel " << x;
}

TEST_F(RasterCodecs, HeaderSizesAboveTheLimitAreRefusedBeforeDecoding) {
  // Real files with the size in their header forged: decoding them would need
  // gigabytes, and the data behind the header could never fill them.
  std::string png = read_bytes(path("quadrants.png"));
  // Width and height sit at 16 and 20, after the 8-byte signature and the chunk's length and type.
  put_u32_be(png, 16, 20000);
  put_u32_be(png, 20, 20000);
  // The checksum covers the 4-byte type and 13 data bytes, and must be computed after the size is
  // patched. With the old one the decoder would complain about the checksum instead of the size.
  put_u32_be(png, 29, crc32(std::string_view(png).substr(12, 17)));

  std::string jpeg = read_bytes(path("quadrants.jpg"));
  const size_t frame = jpeg.find("\xFF\xC0");
  ASSERT_NE(frame, std::string::npos);
  // After the frame marker come two length bytes and one precision byte, then height at 5 and
  // width at 7.
  put_u16_be(jpeg, frame + 5, 30000);
  put_u16_be(jpeg, frame + 7, 30000);

  std::string gif = read_bytes(path("quadrants.gif"));
  // The screen size follows the 6-byte signature. At 4 bytes a pixel this needs 17179344900 bytes,
  // more than 32 bits can count.
  put_u16_le(gif, 6, 65535);
  put_u16_le(gif, 8, 65535);

  // An extended WebP header alone, storing each side less one in 24 bits: FF 3F 00 is 16383, so
  // 16384.
  std::string webp("RIFF\x16\x00\x00\x00WEBPVP8X\x0A\x00\x00\x00\x00\x00\x00\x00\xFF\x3F\x00\xFF\x3F\x00", 30);

  const std::string bmp = bmp_file(20000, 20000, 24, 0, "", "");

  struct Case {
    std::string file;
    std::string bytes;
    std::string size;
  };
  // The limit applies to the size in the header, even for JPEG, where decoding at a reduced scale
  // would need far less memory.
  const Case cases[] = {
      {"forged.png", png, "20000 x 20000"}, {"forged.jpg", jpeg, "30000 x 30000"},
      {"forged.gif", gif, "65535 x 65535"}, {"forged.webp", webp, "16384 x 16384"},
      {"forged.bmp", bmp, "20000 x 20000"},
  };
  for (const auto& c : cases) {
    write_file(path(c.file), c.bytes);
    auto decoded = decode(path(c.file));
    ASSERT_FALSE(decoded) << c.file;
    EXPECT_NE(decoded.error().find("an image of " + c.size + " pixels needs"), std::string::npos)
        << c.file << ": " << decoded.error();
    EXPECT_NE(decoded.error().find("more than the limit of 536870912"), std::string::npos) << decoded.error();
  }
}

TEST_F(RasterCodecs, ZeroSizedAndDamagedFilesFailWithTheDecodersText) {
  std::string gif = read_bytes(path("quadrants.gif"));
  put_u16_le(gif, 6, 0);
  // The first 100 bytes keep the signature and the 33-byte start with the size, so the failure
  // comes later than the header.
  const std::string png = read_bytes(path("quadrants.png")).substr(0, 100);
  struct Case {
    std::string file;
    std::string bytes;
    std::string error;
  };
  // In cut.bmp a row of 10 pixels takes 30 bytes, padded to 32, so ten rows need 320 and only 40
  // are there. Where the library words the error, just the decoder's prefix is compared.
  const Case cases[] = {
      {"zero.bmp", bmp_file(0, 10, 24, 0, "", std::string(40, '\0')), "the image has a zero width or height"},
      {"zero.gif", gif, "the image has a zero width or height"},
      {"cut.png", png, "PNG: "},
      {"cut.bmp", bmp_file(10, 10, 24, 0, "", std::string(40, '\0')), "BMP: the pixel data is cut short"},
      {"text.gif", "hello", "GIF: "},
      {"text.webp", "hello", "WebP: "},
      {"text.tiff", "hello", "TIFF: "},
      {"png.jpg", read_bytes(path("quadrants.png")), "JPEG: Not a JPEG file: starts with 0x89 0x50"},
      // Damage before the image data leaves no picture to give.
      {"soi-twice.jpg", "\xFF\xD8" + read_bytes(path("quadrants.jpg")),
       "JPEG: Invalid JPEG file structure: two SOI markers"},
      {"empty.jpg", "", "JPEG: "},
  };
  for (const auto& c : cases) {
    write_file(path(c.file), c.bytes);
    auto decoded = decode(path(c.file));
    ASSERT_FALSE(decoded) << c.file;
    EXPECT_NE(decoded.error().find(c.error), std::string::npos) << c.file << ": " << decoded.error();
  }
}

TEST_F(RasterCodecs, MissingFileGivesTheSystemsText) {
  for (std::string_view extension : {"png", "jpg", "gif", "webp", "tiff", "bmp"}) {
    const std::filesystem::path file = path("missing." + std::string(extension));
    auto decoded = decode(file);
    ASSERT_FALSE(decoded) << extension;
    EXPECT_NE(decoded.error().find("No such file or directory"), std::string::npos) << decoded.error();
    // Reading the size alone opens the file too, so it must fail in the same case.
    EXPECT_FALSE(codec_for_extension(extension)->read_size(file)) << extension;
  }
}

}  // namespace
}  // namespace vespolin::thumbnail
