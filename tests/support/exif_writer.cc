/*
 * Builds Exif data byte by byte, so that tests control exactly which tags an image carries. The
 * ExifEntry makers encode values, tiff_block lays the entries out in up to three linked
 * directories, and jpeg_with_exif wraps the block in a minimal JPEG. make_image_with_exif goes one
 * step further and uses outside tools to copy those tags into a real image. Numbers inside the
 * block are little-endian, and its offsets count from the block's first byte.
 */
#include "support/exif_writer.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace vespolin::test_support {
namespace {

// Low byte first, to match the "II" mark at the start of the block; 0x0102 is written as 02 01.
void put16(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void put32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// Replaces four bytes with four, so offsets already written stay right.
void patch32(std::string& out, size_t pos, uint32_t value) {
  std::string bytes;
  put32(bytes, value);
  out.replace(pos, 4, bytes);
}

// Appends one directory with its out-of-line values at the end of `out`; returns
// its offset and, through `value_positions`, where each entry's value field lies.
uint32_t append_ifd(std::string& out, std::vector<ExifEntry> entries, std::vector<size_t>* value_positions) {
  // TIFF wants the tags in ascending order. The stable sort keeps entries with the same tag in the
  // order given.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.tag < b.tag; });
  auto offset = static_cast<uint32_t>(out.size());
  put16(out, static_cast<uint16_t>(entries.size()));
  // An entry takes 2 + 2 + 4 + 4 = 12 bytes, and 4 more follow for the next directory's offset.
  // With two entries in a directory at offset 8, the count ends at 10 and the values start at 10 +
  // 24 + 4 = 38.
  size_t data_start = out.size() + entries.size() * 12 + 4;
  std::string data;
  for (const auto& entry : entries) {
    put16(out, entry.tag);
    put16(out, entry.type);
    put32(out, entry.count);
    // Positions are collected in sorted order, not in the order in which the caller gave the
    // entries.
    if (value_positions != nullptr) value_positions->push_back(out.size());
    // Up to four bytes sit in the entry itself, filled up with zeros; longer data goes behind the
    // directory and the entry holds its offset.
    if (entry.data.size() <= 4) {
      std::string inline_value = entry.data;
      inline_value.resize(4, '\0');
      out += inline_value;
    } else {
      put32(out, static_cast<uint32_t>(data_start + data.size()));
      data += entry.data;
      // Padding keeps the next value on an even offset, as TIFF requires. The entry's count does
      // not include it.
      if (data.size() % 2 != 0) data += '\0';
    }
  }
  put32(out, 0);  // no next directory
  out += data;
  return offset;
}

// Keeps the shell from splitting or expanding the path, which must not contain a single quote
// itself.
std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}  // namespace

// Type 2 counts the closing NUL, so "N" is stored with a count of 2.
ExifEntry ExifEntry::ascii(Ifd ifd, uint16_t tag, std::string_view text) {
  std::string data(text);
  data += '\0';
  return {ifd, tag, 2, static_cast<uint32_t>(data.size()), data};
}

ExifEntry ExifEntry::shorts(Ifd ifd, uint16_t tag, std::vector<uint16_t> values) {
  std::string data;
  for (uint16_t value : values) put16(data, value);
  // The count is in values, not bytes: two shorts give a count of 2 and four bytes, which still
  // fit inside the entry.
  return {ifd, tag, 3, static_cast<uint32_t>(values.size()), data};
}

// The type is stored as passed, so the caller can label the four-byte values as something other
// than plain longs.
ExifEntry ExifEntry::longs(Ifd ifd, uint16_t tag, std::vector<uint32_t> values, uint16_t type) {
  std::string data;
  for (uint32_t value : values) put32(data, value);
  return {ifd, tag, type, static_cast<uint32_t>(values.size()), data};
}

// A rational is two longs, numerator first. At 8 bytes even a single one lies outside its entry.
ExifEntry ExifEntry::rationals(Ifd ifd, uint16_t tag, std::vector<std::pair<uint32_t, uint32_t>> values) {
  std::string data;
  for (auto [numerator, denominator] : values) {
    put32(data, numerator);
    put32(data, denominator);
  }
  return {ifd, tag, 5, static_cast<uint32_t>(values.size()), data};
}

std::vector<ExifEntry> gps_entries(std::vector<std::pair<uint32_t, uint32_t>> latitude, std::string_view latitude_ref,
                                   std::vector<std::pair<uint32_t, uint32_t>> longitude,
                                   std::string_view longitude_ref) {
  using Ifd = ExifEntry::Ifd;
  // Tags 1 to 4 are the latitude reference, latitude, longitude reference and longitude. Degrees,
  // minutes and seconds make three rationals, or 24 bytes.
  return {ExifEntry::ascii(Ifd::Gps, 1, latitude_ref), ExifEntry::rationals(Ifd::Gps, 2, std::move(latitude)),
          ExifEntry::ascii(Ifd::Gps, 3, longitude_ref), ExifEntry::rationals(Ifd::Gps, 4, std::move(longitude))};
}

std::string tiff_block(std::vector<ExifEntry> entries) {
  std::vector<ExifEntry> by_ifd[3];
  // The enum value serves as the index, so the directories must stay numbered 0 to 2, with Exif at
  // 1 and GPS at 2.
  for (auto& entry : entries) by_ifd[static_cast<int>(entry.ifd)].push_back(std::move(entry));
  constexpr uint16_t kExifPointer = 34665, kGpsPointer = 34853;
  std::vector<ExifEntry> zero = by_ifd[0];
  // The pointer is written as 0 at first, since the directory's offset is known only once it is
  // appended below. A directory without entries gets no pointer.
  if (!by_ifd[1].empty()) zero.push_back(ExifEntry::longs(ExifEntry::Ifd::Zero, kExifPointer, {0}));
  if (!by_ifd[2].empty()) zero.push_back(ExifEntry::longs(ExifEntry::Ifd::Zero, kGpsPointer, {0}));

  std::string out = "II";
  put16(out, 42);
  // The header takes 2 + 2 + 4 = 8 bytes, so the first directory starts right behind it.
  put32(out, 8);
  std::vector<size_t> positions;
  // append_ifd sorts its own copy, so zero has to be sorted as well before its indexes match those
  // in positions.
  append_ifd(out, zero, &positions);
  // The pointer entries sort last in IFD0 (their tags are the largest), Exif before GPS.
  std::sort(zero.begin(), zero.end(), [](const auto& a, const auto& b) { return a.tag < b.tag; });
  for (size_t i = 0; i < zero.size(); ++i) {
    // The directory is appended while the arguments are evaluated, before patch32 writes its
    // offset. The position is an index, so it holds even if out moves in memory.
    if (zero[i].tag == kExifPointer) patch32(out, positions[i], append_ifd(out, by_ifd[1], nullptr));
    if (zero[i].tag == kGpsPointer) patch32(out, positions[i], append_ifd(out, by_ifd[2], nullptr));
  }
  return out;
}

std::string jpeg_with_exif(const std::vector<ExifEntry>& entries) {
  // The explicit length keeps the two NUL bytes, which a plain literal would lose.
  std::string payload = std::string("Exif\0\0", 6) + tiff_block(entries);
  std::string out = "\xFF\xD8\xFF\xE1";
  // The segment length is big-endian, unlike the block, and counts its own two bytes: a payload of
  // 100 gives 102, or 00 66. The payload must therefore stay within 65533 bytes.
  auto length = static_cast<uint16_t>(payload.size() + 2);
  out += static_cast<char>(length >> 8);
  out += static_cast<char>(length & 0xFF);
  out += payload;
  out += "\xFF\xD9";
  return out;
}

void write_bytes(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::create_directories(file.parent_path());
  // The unnamed stream is closed at the end of the statement, so the file is complete when the
  // function returns.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Returns false when either tool is missing or fails, so a caller can tell that no usable image
// was made.
bool make_image_with_exif(const std::filesystem::path& file, const std::vector<ExifEntry>& entries) {
  std::filesystem::path source = file.string() + ".source.jpg";
  write_bytes(source, jpeg_with_exif(entries));
  std::string make = "convert -size 8x8 xc:red " + quoted(file) + " >/dev/null 2>&1";
  std::string copy = "exiftool -q -q -overwrite_original -tagsFromFile " + quoted(source) + " -exif:all " +
                     quoted(file) + " >/dev/null 2>&1";
  // The tags are copied only if the image was made. The source JPEG is removed in both cases.
  bool made = std::system(make.c_str()) == 0 && std::system(copy.c_str()) == 0;
  std::filesystem::remove(source);
  return made;
}

}  // namespace vespolin::test_support
