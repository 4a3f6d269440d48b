// JPEG through libjpeg-turbo. Large pictures are decoded at a reduced DCT scale
// when that still leaves at least the thumbnail's size.
//
// libjpeg reports a fatal error through a callback that must not return; it
// jumps back to the guarded call (Decompressor::run), past libjpeg's own frames
// only: no object with a destructor lives between the jump and its target.

// jpeglib.h uses FILE and size_t without including their headers.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <optional>
#include <span>
#include <vector>

#include "thumbnail/raster/decode_limit.h"
#include "thumbnail/raster/format_codecs.h"
#include "thumbnail/raster/source_file.h"
#include "thumbnail/scale.h"

namespace vespolin::thumbnail::jpeg_codec {
namespace {

int read_u16(std::FILE* file) {
  int high = std::getc(file);
  int low = std::getc(file);
  return high == EOF || low == EOF ? -1 : (high << 8) | low;
}

bool is_frame_marker(int marker) {
  // SOF0 to SOF15, except DHT (C4), JPG (C8) and DAC (CC), which share the range.
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the segments up to the frame header, skipping the others without reading them.
Result<PixelSize, std::string> read_header(std::FILE* file) {
  if (std::getc(file) != 0xFF || std::getc(file) != 0xD8) {
    return std::string("JPEG: not a JPEG file (no start-of-image marker)");
  }
  for (;;) {
    int byte = std::getc(file);
    while (byte != 0xFF && byte != EOF) byte = std::getc(file);  // stray bytes between segments
    int marker = std::getc(file);
    while (marker == 0xFF) marker = std::getc(file);  // fill bytes
    if (byte == EOF || marker == EOF) return std::string("JPEG: the file ends before the frame header");
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // segments without a length
    if (marker == 0xD9 || marker == 0xDA) return std::string("JPEG: no frame header before the image data");
    int length = read_u16(file);
    if (length < 2) return std::string("JPEG: damaged segment length");
    long rest = length - 2;
    if (is_frame_marker(marker)) {
      int precision = std::getc(file);
      int height = read_u16(file);
      int width = read_u16(file);
      if (precision == EOF || height < 0 || width < 0) return std::string("JPEG: the frame header is cut short");
      return PixelSize{static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    }
    if (std::fseek(file, rest, SEEK_CUR) != 0) return std::string("JPEG: the file ends in a segment");
  }
}

// A libjpeg decompressor over bytes in memory, whose fatal errors end the guarded
// call instead of the process.
class Decompressor {
 public:
  explicit Decompressor(std::span<const uint8_t> bytes) : bytes_(bytes) {
    info_.err = jpeg_std_error(&trap_.manager);
    trap_.manager.error_exit = &leave;
    trap_.manager.output_message = [](j_common_ptr) {};  // warnings leave a usable picture: not printed
    created_ = guarded([this] {
      jpeg_create_decompress(&info_);
      jpeg_mem_src(&info_, bytes_.data(), bytes_.size());
    });
  }
  ~Decompressor() { jpeg_destroy_decompress(&info_); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  jpeg_decompress_struct& info() { return info_; }

  // Runs libjpeg calls; false when one of them failed, which only message() and
  // data_before_failure() may follow. `calls` must hold no object with a destructor.
  template <class Calls>
  bool run(Calls calls) {
    return created_ && guarded(calls);
  }

  // The failure's text, as libjpeg writes it.
  std::string message() {
    char text[JMSG_LENGTH_MAX] = {};
    trap_.manager.format_message(reinterpret_cast<j_common_ptr>(&info_), text);
    return std::string("JPEG: ") + text;
  }

  // After a failure past the start of the image data: the bytes before the marker
  // libjpeg stopped at, closed by an end-of-image marker. None for a failure in
  // the headers, which leaves no picture.
  std::optional<std::vector<uint8_t>> data_before_failure() const {
    if (!failed_ || info_.input_scan_number == 0 || info_.src == nullptr) return std::nullopt;
    const uint8_t* next = info_.src->next_input_byte;
    const uint8_t* begin = bytes_.data();
    // libjpeg stands just behind the marker's two bytes; past the end it reads a made-up end marker.
    if (next < begin + 2 || next > begin + bytes_.size()) return std::nullopt;
    std::vector<uint8_t> data(begin, next - 2);
    data.insert(data.end(), {0xFF, 0xD9});
    return data;
  }

 private:
  struct ErrorTrap {
    jpeg_error_mgr manager;  // first: libjpeg hands its address back as the decompressor's `err`
    std::jmp_buf jump;
  };

  template <class Calls>
  bool guarded(Calls calls) {
    if (setjmp(trap_.jump) != 0) {
      failed_ = true;
      return false;
    }
    calls();
    return true;
  }

  [[noreturn]] static void leave(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorTrap*>(info->err)->jump, 1); }

  std::span<const uint8_t> bytes_;
  ErrorTrap trap_{};
  jpeg_decompress_struct info_{};
  bool created_ = false;
  bool failed_ = false;
};

// The smallest DCT scale n/8 whose result still covers `target` on both sides.
int reduced_scale_eighths(PixelSize full, PixelSize target) {
  auto covers = [&](uint64_t eighths) {
    return (full.width * eighths + 7) / 8 >= target.width && (full.height * eighths + 7) / 8 >= target.height;
  };
  int eighths = 8;
  while (eighths > 1 && covers(eighths - 1)) --eighths;
  return eighths;
}

// libjpeg hands out CMYK samples as stored; turn them into RGB in place. Each
// channel keeps the light its ink and the black ink let through.
void cmyk_to_rgba(RgbaImage& image, bool inverted) {
  auto light = [inverted](uint8_t sample) -> uint32_t { return inverted ? sample : 255u - sample; };
  uint8_t* pixel = image.data();
  uint8_t* end = pixel + image.byte_size();
  for (; pixel < end; pixel += 4) {
    const uint32_t black_light = light(pixel[3]);
    for (int c = 0; c < 3; ++c) pixel[c] = static_cast<uint8_t>((light(pixel[c]) * black_light + 127) / 255);
    pixel[3] = 255;
  }
}

Result<DecodedRaster, std::string> decode_with(Decompressor& jpeg, uint32_t box) {
  jpeg_decompress_struct& info = jpeg.info();
  if (!jpeg.run([&info] { jpeg_read_header(&info, TRUE); })) return jpeg.message();
  const PixelSize full{info.image_width, info.image_height};
  VESPOLIN_TRY(check_decodable(full));

  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  info.scale_num = static_cast<unsigned int>(reduced_scale_eighths(full, fit_in_box(full, box)));
  info.scale_denom = 8;
  if (!jpeg.run([&info] { jpeg_start_decompress(&info); })) return jpeg.message();
  RgbaImage image({info.output_width, info.output_height});
  std::vector<JSAMPROW> rows(info.output_height);
  for (uint32_t y = 0; y < info.output_height; ++y) rows[y] = image.row(y);
  const bool read = jpeg.run([&info, &rows] {
    while (info.output_scanline < info.output_height) {
      jpeg_read_scanlines(&info, rows.data() + info.output_scanline, info.output_height - info.output_scanline);
    }
    jpeg_finish_decompress(&info);
  });
  if (!read) return jpeg.message();
  if (cmyk) cmyk_to_rgba(image, info.saw_Adobe_marker);
  return DecodedRaster{std::move(image), full};
}

}  // namespace

Result<PixelSize, std::string> read_size(const std::filesystem::path& path) {
  VESPOLIN_TRY_ASSIGN(file, open_for_reading(path));
  return read_header(file.get());
}

Result<DecodedRaster, std::string> decode(const std::filesystem::path& path, uint32_t box) {
  VESPOLIN_TRY_ASSIGN(bytes, read_whole_file(path));
  Decompressor jpeg(bytes);
  auto decoded = decode_with(jpeg, box);
  if (decoded) return decoded;
  // Damage after the image data began, such as a second start-of-image marker
  // where the end marker should be, stops libjpeg at that marker; the data
  // before it still gives the picture, as other viewers show it.
  auto before = jpeg.data_before_failure();
  if (!before) return decoded;
  Decompressor again(*before);
  auto recovered = decode_with(again, box);
  return recovered ? std::move(recovered) : std::move(decoded);
}

}  // namespace vespolin::thumbnail::jpeg_codec
