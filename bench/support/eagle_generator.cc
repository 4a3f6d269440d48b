/*
 * Builds a synthetic Eagle library on disk. cached_eagle_library hands each item number to
 * write_item, which has photo_file draw and encode a noisy picture in memory, then writes it
 * beside a metadata.json. One seeded random engine runs through the whole chain, so adding or
 * removing a draw changes everything drawn after it. Encoding and write errors are not returned:
 * they end the process through give_up.
 */
#include "support/eagle_generator.h"

#include <turbojpeg.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "commands/png_encoder.h"
#include "json/json.h"
#include "support/library_generator.h"

namespace vespolin::bench {
namespace {

namespace fs = std::filesystem;

// Bytes a pixel of the noisy pictures below takes in each format, measured;
// they turn a target file size into a picture size.
constexpr double kJpegBytesPerPixel = 0.5;
constexpr double kPngBytesPerPixel = 2.85;
// The bytes a pixel takes depend on this quality, so a change here calls for measuring
// kJpegBytesPerPixel again.
constexpr int kJpegQuality = 90;

[[noreturn]] void give_up(const std::string& what) {
  std::fprintf(stderr, "eagle generator: %s\n", what.c_str());
  std::abort();
}

void write_bytes(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) give_up("cannot write " + file.string());
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // RGBA rows
};

// A soft gradient under noise of a few bits, so that each picture is unique and
// compresses about as much as a photo does; the side ratio varies between pictures.
Picture noisy_picture(std::mt19937_64& random, double pixel_count) {
  // Width to height, from 0.60 to 1.49. At ratio 1.00, 409,600 pixels give 640 x 640. Both sides
  // are at least 16, so a tiny target comes out larger than asked.
  const double aspect = 0.6 + static_cast<double>(random() % 90) / 100.0;
  Picture picture;
  picture.width = std::max(16, static_cast<int>(std::sqrt(pixel_count * aspect)));
  picture.height = std::max(16, static_cast<int>(pixel_count / picture.width));
  picture.pixels.resize(size_t(picture.width) * picture.height * 4);
  const uint8_t tint = static_cast<uint8_t>(random());
  uint64_t noise = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      uint8_t* pixel = &picture.pixels[(size_t(y) * picture.width + x) * 4];
      // One 64-bit draw serves two neighbouring pixels: their six colour channels take 6 bits
      // each, 36 in all. Rows start at an even x, so each begins with a fresh draw.
      if ((x & 1) == 0) noise = random();
      const int base[3] = {x * 255 / picture.width, y * 255 / picture.height, tint};
      for (int c = 0; c < 3; ++c) {
        // Half the base is at most 127 and the noise at most 63, so the sum stays within 190 and
        // never wraps the byte.
        pixel[c] = static_cast<uint8_t>(base[c] / 2 + (noise & 0x3f));
        noise >>= 6;
      }
      pixel[3] = 255;
    }
  }
  return picture;
}

// Little-endian TIFF pieces of the EXIF block.
struct TiffWriter {
  std::string bytes;
  void u16(uint16_t v) { bytes += {char(v & 0xff), char(v >> 8)}; }
  void u32(uint32_t v) {
    u16(static_cast<uint16_t>(v & 0xffff));
    u16(static_cast<uint16_t>(v >> 16));
  }
  // One IFD entry; `value` is the value itself when it fits in four bytes, else its offset.
  void entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    u16(tag);
    u16(type);
    u32(count);
    u32(value);
  }
};

constexpr uint16_t kShort = 3, kLong = 4, kAscii = 2, kRational = 5;

// An APP1 segment holding an EXIF block: orientation, capture time and, when
// `with_position`, a GPS position.
std::string exif_segment(std::mt19937_64& random, bool with_position) {
  // Offsets count from the first byte of the TIFF header and must match the order and size of what
  // is appended below. An IFD takes 2 bytes for its entry count, 12 per entry and 4 for the link
  // to the next. With a position: exif_ifd 50, date 68, gps_ifd 88, latitude 142, longitude 166.
  const uint32_t ifd0_entries = with_position ? 3 : 2;
  const uint32_t exif_ifd = 8 + 2 + 12 * ifd0_entries + 4;
  const uint32_t date = exif_ifd + 2 + 12 + 4;
  const uint32_t gps_ifd = date + 20;
  const uint32_t latitude = gps_ifd + 2 + 12 * 4 + 4;
  const uint32_t longitude = latitude + 24;

  TiffWriter tiff;
  tiff.bytes = "II";
  tiff.u16(42);
  tiff.u32(8);
  tiff.u16(static_cast<uint16_t>(ifd0_entries));
  tiff.entry(0x0112, kShort, 1, 1);  // orientation: as stored
  tiff.entry(0x8769, kLong, 1, exif_ifd);
  if (with_position) tiff.entry(0x8825, kLong, 1, gps_ifd);
  tiff.u32(0);
  tiff.u16(1);
  tiff.entry(0x9003, kAscii, 20, date);  // DateTimeOriginal
  tiff.u32(0);
  char taken[20];
  std::snprintf(taken, sizeof taken, "20%02d:%02d:%02d %02d:%02d:%02d", int(10 + random() % 15), int(1 + random() % 12),
                int(1 + random() % 28), int(random() % 24), int(random() % 60), int(random() % 60));
  // All 20 bytes: 19 characters and the closing NUL, which the entry's count includes and gps_ifd
  // allows for.
  tiff.bytes.append(taken, sizeof taken);
  if (with_position) {
    tiff.u16(4);
    // Count 2 covers the letter and its NUL; both fit in the value field, where little-endian
    // order puts the letter first.
    tiff.entry(0x0001, kAscii, 2, 'N');
    tiff.entry(0x0002, kRational, 3, latitude);
    tiff.entry(0x0003, kAscii, 2, 'E');
    tiff.entry(0x0004, kRational, 3, longitude);
    tiff.u32(0);
    for (uint32_t degrees : {uint32_t(30 + random() % 15), uint32_t(130 + random() % 15)}) {
      for (uint32_t part : {degrees, uint32_t(random() % 60), uint32_t(random() % 60)}) {
        tiff.u32(part);
        tiff.u32(1);
      }
    }
  }
  const std::string payload = std::string("Exif\0\0", 6) + tiff.bytes;
  // JPEG counts the two length bytes but not the marker, and stores the high byte first, unlike
  // the TIFF data inside. With a position the payload is 196 bytes and the length 198.
  const size_t length = payload.size() + 2;
  return std::string{char(0xff), char(0xe1), char(length >> 8), char(length & 0xff)} + payload;
}

std::string jpeg_of(const Picture& picture, const std::string& exif) {
  tjhandle compressor = tjInitCompress();
  if (compressor == nullptr) give_up("no JPEG compressor");
  unsigned char* jpeg = nullptr;
  unsigned long jpeg_size = 0;
  // With `jpeg` null and no flags, TurboJPEG allocates the output itself, hence tjFree below.
  // Pitch 0 means rows without padding.
  const int failed = tjCompress2(compressor, picture.pixels.data(), picture.width, 0, picture.height, TJPF_RGBX, &jpeg,
                                 &jpeg_size, TJSAMP_420, kJpegQuality, 0);
  if (failed != 0) give_up(std::string("JPEG: ") + tjGetErrorStr2(compressor));
  // The EXIF block goes right after the start-of-image marker, where cameras put it.
  std::string file(reinterpret_cast<const char*>(jpeg), 2);
  file += exif;
  file.append(reinterpret_cast<const char*>(jpeg) + 2, jpeg_size - 2);
  tjFree(jpeg);
  tjDestroy(compressor);
  return file;
}

std::string png_of(const Picture& picture) {
  auto png = commands::encode_png({static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height)},
                                  picture.pixels);
  if (!png) give_up("PNG: " + png.error());
  return std::string(png->begin(), png->end());
}

// Three JPEGs to one PNG; every other JPEG carries an EXIF block, every third of those a position.
std::string photo_file(std::mt19937_64& random, size_t index, const EagleOptions& options, std::string& ext) {
  // A factor from 0.75 to 1.25: the default 204,800 bytes become 153,600 to 256,000.
  const double spread = 0.75 + static_cast<double>(random() % 51) / 100.0;
  const double bytes = static_cast<double>(options.file_bytes) * spread;
  // Indexes 3, 7, 11 and so on become PNGs. Even indexes are JPEGs with EXIF, with a position on
  // multiples of 6; 1, 5, 9 and so on are JPEGs without EXIF.
  if (index % 4 == 3) {
    ext = "png";
    return png_of(noisy_picture(random, bytes / kPngBytesPerPixel));
  }
  ext = "jpg";
  const std::string exif = index % 2 == 0 ? exif_segment(random, index % 3 == 0) : std::string();
  return jpeg_of(noisy_picture(random, bytes / kJpegBytesPerPixel), exif);
}

void write_item(const fs::path& images, size_t index, const EagleOptions& options, std::mt19937_64& random) {
  const std::string name = "image " + std::to_string(index);
  std::string ext;
  const std::string photo = photo_file(random, index, options, ext);
  json::Value tags = json::Value::array();
  // Draws 0 to 5 names, repeats possible. options.tags is the divisor, so it must be above zero.
  for (size_t count = random() % 6; count > 0; --count) {
    tags.push_back("tag " + std::to_string(random() % options.tags));
  }
  json::Value metadata = json::Value::object();
  metadata["id"] = "K" + std::to_string(index);
  metadata["name"] = name;
  metadata["ext"] = ext;
  metadata["tags"] = std::move(tags);
  metadata["folders"] = json::Value::array();
  metadata["isDeleted"] = false;
  metadata["palettes"] = json::Value::array({json::Value::object({{"color", {12, 34, 56}}, {"ratio", 40}})});

  const fs::path folder = images / ("K" + std::to_string(index) + ".info");
  fs::create_directories(folder);
  write_bytes(folder / "metadata.json", json::write(metadata));
  // The file name has to be the metadata's name and ext joined, since those two name the item's
  // file.
  write_bytes(folder / (name + "." + ext), photo);
}

}  // namespace

fs::path cached_eagle_library(const EagleOptions& options) {
  const fs::path root = bench_data_folder() / ("eagle-photos-" + std::to_string(options.items) + "x" +
                                               std::to_string(options.file_bytes) + ".library");
  // The marker is written last, so a folder without it was cut short and is built anew.
  if (fs::exists(root / ".complete")) return root;
  fs::remove_all(root);
  std::mt19937_64 random(7);
  for (size_t i = 0; i < options.items; ++i) write_item(root / "images", i, options, random);
  write_bytes(root / ".complete", "done\n");
  return root;
}

}  // namespace vespolin::bench
