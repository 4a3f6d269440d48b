// Makes image files with a chosen EXIF block, for the tests of EXIF reading.
//
// The block is written field by field with the exact value types asked for, so
// tests can also make the odd and broken fields that a camera never writes (an
// orientation stored as SLONG, a zero denominator). JPEG and TIFF files are
// built here; PNG, WebP and HEIF files are made with ImageMagick and receive the
// block through exiftool, a writer independent of the reader under test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vespolin::test_support {

struct ExifEntry {
  enum class Ifd { Zero, Exif, Gps };
  Ifd ifd;
  uint16_t tag;
  uint16_t type;  // TIFF type number: 1 BYTE, 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL, 9 SLONG, ...
  uint32_t count;
  std::string data;  // count values, little-endian

  // ASCII: the text as given (NULs inside make pieces) and a terminating NUL.
  static ExifEntry ascii(Ifd ifd, uint16_t tag, std::string_view text);
  static ExifEntry shorts(Ifd ifd, uint16_t tag, std::vector<uint16_t> values);
  static ExifEntry longs(Ifd ifd, uint16_t tag, std::vector<uint32_t> values, uint16_t type = 4);
  static ExifEntry rationals(Ifd ifd, uint16_t tag, std::vector<std::pair<uint32_t, uint32_t>> values);
};

// GPS fields for a position given as degrees, minutes and seconds with their reference letters.
std::vector<ExifEntry> gps_entries(std::vector<std::pair<uint32_t, uint32_t>> latitude, std::string_view latitude_ref,
                                   std::vector<std::pair<uint32_t, uint32_t>> longitude,
                                   std::string_view longitude_ref);

// A little-endian TIFF structure: IFD0 with the Exif and GPS directories it points to.
std::string tiff_block(std::vector<ExifEntry> entries);

// A minimal JPEG file (start, APP1 Exif segment, end) carrying the block.
std::string jpeg_with_exif(const std::vector<ExifEntry>& entries);

// Writes `bytes` to `file`.
void write_bytes(const std::filesystem::path& file, std::string_view bytes);

// Makes a small image at `file` with ImageMagick (format from the extension) and
// copies the EXIF fields of `entries` into it with exiftool. False when a tool fails.
bool make_image_with_exif(const std::filesystem::path& file, const std::vector<ExifEntry>& entries);

}  // namespace vespolin::test_support
