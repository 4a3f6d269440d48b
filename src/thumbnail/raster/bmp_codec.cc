// BMP, read by this file itself (no library offers both RLE and bit fields):
// Windows headers from BITMAPINFOHEADER to BITMAPV5HEADER and the OS/2 1.x core
// header; 1, 4, 8, 16, 24 and 32 bits per pixel; uncompressed, bit fields,
// RLE8 and RLE4. Pixels an RLE picture skips stay transparent.
#include <array>
#include <bit>
#include <cstring>
#include <span>

#include "thumbnail/raster/decode_limit.h"
#include "thumbnail/raster/format_codecs.h"
#include "thumbnail/raster/source_file.h"

namespace vespolin::thumbnail::bmp_codec {
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kCoreHeaderSize = 12;
constexpr size_t kInfoHeaderSize = 40;
// File header, the largest info header (V5) and the masks that may follow a plain info header.
constexpr size_t kMaxHeaderBytes = kFileHeaderSize + 124 + 16;

// Values as stored in the info header. The 12-byte core header has no such field, so its pictures
// keep kRgb.
enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// Little-endian numbers; callers check the bounds.
uint16_t load_u16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
// Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would not fit
// when shifted by 24.
uint32_t load_u32(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

// One channel of a bit-field pixel, scaled to 8 bits.
class Channel {
 public:
  Channel() = default;
  // The shift is the number of zero bits below the mask, and max_ is the mask moved down to bit 0.
  // A zero mask gets a max_ of 1, so the division in operator() stays defined and the channel
  // reads as 0.
  explicit Channel(uint32_t mask)
      : mask_(mask), shift_(mask == 0 ? 0 : std::countr_zero(mask)), max_(mask == 0 ? 1 : mask >> shift_) {}
  bool present() const { return mask_ != 0; }
  // With mask 0x7C00 the shift is 10 and max_ is 31, so a field value of 31 gives 255 and 16 gives
  // 16 * 255 / 31 = 131.
  uint8_t operator()(uint32_t pixel) const { return static_cast<uint8_t>(((pixel & mask_) >> shift_) * 255u / max_); }

 private:
  uint32_t mask_ = 0;
  int shift_ = 0;
  uint32_t max_ = 1;
};

// What parse_header learns and the decoders need. Offsets count from the start of the file, and
// the height is stored without its sign, which lives on in top_down.
struct BmpHeader {
  PixelSize size;
  bool top_down = false;
  uint32_t bits = 0;
  uint32_t compression = kRgb;
  size_t pixel_offset = 0;
  std::array<Channel, 4> channels;  // red, green, blue, alpha
  size_t palette_offset = 0;
  size_t palette_entries = 0;
  size_t palette_entry_size = 4;
};

std::string bmp_error(std::string_view what) { return "BMP: " + std::string(what); }

// Runs before masks and palette are worked out, because later code relies on it: decode_row treats
// every depth it does not name as 16 or 32 bits.
Result<void, std::string> check_format(const BmpHeader& header) {
  const uint32_t bits = header.bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return bmp_error("unsupported bit depth " + std::to_string(bits));
  }
  switch (header.compression) {
    case kRgb:
      return {};
    case kRle8:
    case kRle4:
      if (bits != (header.compression == kRle8 ? 8u : 4u)) return bmp_error("RLE compression with a wrong bit depth");
      // decode_rle counts its rows from the bottom and has no other order.
      if (header.top_down) return bmp_error("RLE compression in a top-down picture");
      return {};
    case kBitFields:
    case kAlphaBitFields:
      if (bits != 16 && bits != 32) return bmp_error("bit fields with a wrong bit depth");
      return {};
    default:
      return bmp_error("unsupported compression " + std::to_string(header.compression));
  }
}

// Masks are stored as red, green, blue, alpha. With a count of 3 the alpha channel stays absent
// and pixels come out opaque. The caller checks that the bytes are there.
void set_masks(BmpHeader& header, std::span<const uint8_t> bytes, size_t at, int count) {
  for (int i = 0; i < count; ++i) header.channels[i] = Channel(load_u32(bytes.data() + at + size_t(i) * 4));
}

// Works on the whole file or just its start, since read_size passes only the first bytes. Colour
// table and pixel data are therefore located here, but their bounds are left to the decoding
// steps.
Result<BmpHeader, std::string> parse_header(std::span<const uint8_t> bytes) {
  // 18 bytes are the least that hold the file header and the size field of the info header, which
  // selects the layout below.
  if (bytes.size() < kFileHeaderSize + 4 || bytes[0] != 'B' || bytes[1] != 'M') {
    return bmp_error("not a BMP file (no BM signature)");
  }
  BmpHeader header;
  header.pixel_offset = load_u32(bytes.data() + 10);
  const size_t info_size = load_u32(bytes.data() + 14);
  const size_t info = kFileHeaderSize;
  // The core header has 16-bit sides and three-byte palette entries. It states no entry count, so
  // the zero default later becomes a full table.
  if (info_size == kCoreHeaderSize) {
    if (bytes.size() < info + kCoreHeaderSize) return bmp_error("the header is cut short");
    header.size = {load_u16(bytes.data() + info + 4), load_u16(bytes.data() + info + 6)};
    header.bits = load_u16(bytes.data() + info + 10);
    header.palette_entry_size = 3;
  } else if (info_size >= kInfoHeaderSize) {
    if (bytes.size() < info + kInfoHeaderSize) return bmp_error("the header is cut short");
    const auto width = static_cast<int32_t>(load_u32(bytes.data() + info + 4));
    const auto height = static_cast<int32_t>(load_u32(bytes.data() + info + 8));
    // INT32_MIN has no positive counterpart, so negating it below would overflow.
    if (width < 0 || height == INT32_MIN) return bmp_error("invalid picture size");
    header.top_down = height < 0;
    // A stored height of -200 means 200 rows with the top row first.
    header.size = {static_cast<uint32_t>(width), static_cast<uint32_t>(header.top_down ? -height : height)};
    header.bits = load_u16(bytes.data() + info + 14);
    header.compression = load_u32(bytes.data() + info + 16);
    header.palette_entries = load_u32(bytes.data() + info + 32);
  } else {
    return bmp_error("unsupported header size " + std::to_string(info_size));
  }
  VESPOLIN_TRY(check_format(header));

  size_t after_info = info + info_size;
  if (header.compression == kBitFields || header.compression == kAlphaBitFields) {
    // From V2 on, the masks are part of the info header; a plain info header is followed by them.
    const int count = info_size >= 56 || header.compression == kAlphaBitFields ? 4 : 3;
    const size_t at = info_size == kInfoHeaderSize ? after_info : info + kInfoHeaderSize;
    if (bytes.size() < at + size_t(count) * 4) return bmp_error("the bit masks are cut short");
    set_masks(header, bytes, at, count);
    if (info_size == kInfoHeaderSize) after_info += size_t(count) * 4;
  } else if (header.bits == 16) {
    // Without masks of its own, a 16-bit pixel is five bits each of red, green and blue. The zero
    // alpha mask makes decode_row write 255.
    header.channels = {Channel(0x7C00), Channel(0x03E0), Channel(0x001F), Channel(0)};
  } else if (header.bits == 32) {
    // The fourth byte of an uncompressed 32-bit pixel is not taken as alpha, so the picture is
    // opaque.
    header.channels = {Channel(0xFF0000), Channel(0xFF00), Channel(0xFF), Channel(0)};
  }
  if (header.bits <= 8) {
    const size_t full_palette = size_t{1} << header.bits;
    // For indexed pictures a count of zero means the full table, and a larger count is cut to it:
    // 16 entries at 4 bits per pixel.
    if (header.palette_entries == 0 || header.palette_entries > full_palette) header.palette_entries = full_palette;
    header.palette_offset = after_info;
  }
  return header;
}

using Palette = std::array<std::array<uint8_t, 4>, 256>;

Result<Palette, std::string> read_palette(std::span<const uint8_t> bytes, const BmpHeader& header) {
  Palette palette;
  palette.fill({0, 0, 0, 255});  // indices past the table show black
  const size_t end = header.palette_offset + header.palette_entries * header.palette_entry_size;
  if (header.palette_entries > 0 && end > bytes.size()) return bmp_error("the colour table is cut short");
  for (size_t i = 0; i < header.palette_entries; ++i) {
    const uint8_t* entry = bytes.data() + header.palette_offset + i * header.palette_entry_size;
    // Entries are stored blue first; a fourth byte, where there is one, is ignored.
    palette[i] = {entry[2], entry[1], entry[0], 255};
  }
  return palette;
}

// The caller checks x and y. The index needs no check, because the palette has a slot for every
// byte value.
void put_index(RgbaImage& image, uint32_t x, uint32_t y, uint8_t index, const Palette& palette) {
  std::memcpy(image.row(y) + size_t{x} * 4, palette[index].data(), 4);
}

// Unpacks one stored row into image row y. The source must hold the complete row, which
// decode_uncompressed checks beforehand.
void decode_row(const BmpHeader& header, const uint8_t* source, const Palette& palette, RgbaImage& image, uint32_t y) {
  uint8_t* out = image.row(y);
  const uint32_t width = header.size.width;
  const auto& [red, green, blue, alpha] = header.channels;
  for (uint32_t x = 0; x < width; ++x, out += 4) {
    switch (header.bits) {
      case 1:
      case 4:
      case 8: {
        const size_t bit = size_t{x} * header.bits;
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 gives shift 4 and x = 1
        // gives shift 0; at 1 bit, x = 0 gives shift 7.
        const uint32_t shift = 8 - header.bits - bit % 8;
        std::memcpy(out, palette[(source[bit / 8] >> shift) & ((1u << header.bits) - 1)].data(), 4);
        break;
      }
      case 24: {
        const uint8_t* pixel = source + size_t{x} * 3;
        out[0] = pixel[2];
        out[1] = pixel[1];
        out[2] = pixel[0];
        out[3] = 255;
        break;
      }
      default: {
        const uint32_t value = header.bits == 16 ? load_u16(source + size_t{x} * 2) : load_u32(source + size_t{x} * 4);
        out[0] = red(value);
        out[1] = green(value);
        out[2] = blue(value);
        out[3] = alpha.present() ? alpha(value) : 255;
      }
    }
  }
}

Result<void, std::string> decode_uncompressed(std::span<const uint8_t> bytes, const BmpHeader& header,
                                              const Palette& palette, RgbaImage& image) {
  // Stored rows are padded to a multiple of four bytes: 3 pixels of 24 bits are 72 bits, rounded
  // up to 96, or 12 bytes.
  const size_t row_bytes = (size_t{header.size.width} * header.bits + 31) / 32 * 4;
  const uint32_t height = header.size.height;
  // The offset test comes first so that the subtraction cannot wrap. The division needs a nonzero
  // width, which check_decodable has ensured in decode.
  if (header.pixel_offset > bytes.size() || (bytes.size() - header.pixel_offset) / row_bytes < height) {
    return bmp_error("the pixel data is cut short");
  }
  for (uint32_t stored = 0; stored < height; ++stored) {
    // Bottom-up files store the last row first: with 10 rows, stored row 0 becomes y = 9.
    const uint32_t y = header.top_down ? stored : height - 1 - stored;
    decode_row(header, bytes.data() + header.pixel_offset + size_t{stored} * row_bytes, palette, image, y);
  }
  return {};
}

// RLE8 and RLE4: runs of one index, literal runs, line ends and jumps, bottom row
// first. Data that ends without an end-of-picture code ends the picture there.
void decode_rle(std::span<const uint8_t> bytes, const BmpHeader& header, const Palette& palette, RgbaImage& image) {
  std::memset(image.data(), 0, image.byte_size());
  const bool four_bits = header.compression == kRle4;
  const uint32_t width = header.size.width;
  const uint32_t height = header.size.height;
  uint32_t x = 0;
  uint32_t row = 0;  // counted from the bottom
  // x advances even when nothing is drawn, so a run past the right edge is clipped and does not
  // spill into the next row.
  auto put = [&](uint8_t index) {
    if (x < width && row < height) put_index(image, x, height - 1 - row, index, palette);
    ++x;
  };
  size_t at = header.pixel_offset;
  while (at + 2 <= bytes.size() && row < height) {
    const uint8_t count = bytes[at];
    const uint8_t value = bytes[at + 1];
    at += 2;
    if (count > 0) {
      // An RLE4 run alternates between the two halves of its byte: count 5 with value 0x12 draws
      // 1, 2, 1, 2, 1.
      for (uint32_t i = 0; i < count; ++i) put(four_bits ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
    } else if (value == 0) {
      x = 0;
      ++row;
    } else if (value == 1) {
      return;
    } else if (value == 2) {
      // A jump is relative to the current position and only moves right and up, by the two bytes
      // that follow the code.
      if (at + 2 > bytes.size()) return;
      x += bytes[at];
      row += bytes[at + 1];
      at += 2;
    } else {
      // Codes 0 to 2 are taken above, so a literal run has 3 to 255 indices. Five RLE4 indices
      // fill 3 bytes, and the reader then advances by 4.
      const size_t data_bytes = four_bits ? (value + 1u) / 2 : value;
      if (at + data_bytes > bytes.size()) return;
      for (uint32_t i = 0; i < value; ++i) {
        const uint8_t packed = bytes[at + (four_bits ? i / 2 : i)];
        put(four_bits ? (i % 2 == 0 ? packed >> 4 : packed & 0x0F) : packed);
      }
      at += (data_bytes + 1) & ~size_t{1};  // literal runs are padded to 16 bits
    }
  }
}

}  // namespace

// At most the first 154 bytes are read, so damage further on shows up only in decode.
Result<PixelSize, std::string> read_size(const std::filesystem::path& path) {
  VESPOLIN_TRY_ASSIGN(bytes, read_file_start(path, kMaxHeaderBytes));
  VESPOLIN_TRY_ASSIGN(header, parse_header(bytes));
  return header.size;
}

// The box is unused: the picture is always decoded at full size. The size check must stay ahead of
// the image's allocation and of the row arithmetic in decode_uncompressed.
Result<DecodedRaster, std::string> decode(const std::filesystem::path& path, uint32_t /*box*/) {
  VESPOLIN_TRY_ASSIGN(bytes, read_whole_file(path));
  VESPOLIN_TRY_ASSIGN(header, parse_header(bytes));
  VESPOLIN_TRY(check_decodable(header.size));
  VESPOLIN_TRY_ASSIGN(palette, read_palette(bytes, header));
  RgbaImage image(header.size);
  if (header.compression == kRle8 || header.compression == kRle4) {
    decode_rle(bytes, header, palette, image);
  } else {
    VESPOLIN_TRY(decode_uncompressed(bytes, header, palette, image));
  }
  return DecodedRaster{std::move(image), header.size};
}

}  // namespace vespolin::thumbnail::bmp_codec
