// JPEG through libjpeg-turbo's TurboJPEG API. Large pictures are decoded at a
// reduced DCT scale when that still leaves at least the thumbnail's size.
#include <turbojpeg.h>

#include <cstring>
#include <memory>

#include "thumbnail/raster/decode_limit.h"
#include "thumbnail/raster/format_codecs.h"
#include "thumbnail/raster/source_file.h"
#include "thumbnail/scale.h"

namespace vespolin::thumbnail::jpeg_codec {
namespace {

struct JpegHeader {
  PixelSize size;
  // An Adobe APP14 segment came before the frame: CMYK samples are then stored inverted.
  bool adobe = false;
};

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
Result<JpegHeader, std::string> read_header(std::FILE* file) {
  if (std::getc(file) != 0xFF || std::getc(file) != 0xD8) {
    return std::string("JPEG: not a JPEG file (no start-of-image marker)");
  }
  JpegHeader header;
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
      header.size = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
      return header;
    }
    if (marker == 0xEE && rest >= 5) {
      char tag[5];
      if (std::fread(tag, 1, sizeof tag, file) != sizeof tag) return std::string("JPEG: the file ends in a segment");
      header.adobe = header.adobe || std::memcmp(tag, "Adobe", sizeof tag) == 0;
      rest -= 5;
    }
    if (std::fseek(file, rest, SEEK_CUR) != 0) return std::string("JPEG: the file ends in a segment");
  }
}

struct TurboJpegDestroy {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TurboJpeg = std::unique_ptr<void, TurboJpegDestroy>;

std::string turbojpeg_error(void* handle) { return std::string("JPEG: ") + tjGetErrorStr2(handle); }

// The smallest DCT scale whose result still covers `target` on both sides.
tjscalingfactor reduced_scale(PixelSize full, PixelSize target) {
  tjscalingfactor best{1, 1};
  int count = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&count);
  for (int i = 0; factors != nullptr && i < count; ++i) {
    const tjscalingfactor factor = factors[i];
    const bool shrinks = factor.num * best.denom < best.num * factor.denom;
    const bool covers = static_cast<uint32_t>(TJSCALED(static_cast<int>(full.width), factor)) >= target.width &&
                        static_cast<uint32_t>(TJSCALED(static_cast<int>(full.height), factor)) >= target.height;
    if (shrinks && covers) best = factor;
  }
  return best;
}

// TurboJPEG hands out CMYK samples as stored; turn them into RGB in place. Each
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

Result<bool, std::string> has_adobe_segment(std::vector<uint8_t>& bytes) {
  UniqueFile memory(fmemopen(bytes.data(), bytes.size(), "rb"));
  if (!memory) return std::string("JPEG: out of memory");
  VESPOLIN_TRY_ASSIGN(header, read_header(memory.get()));
  return header.adobe;
}

}  // namespace

Result<PixelSize, std::string> read_size(const std::filesystem::path& path) {
  VESPOLIN_TRY_ASSIGN(file, open_for_reading(path));
  VESPOLIN_TRY_ASSIGN(header, read_header(file.get()));
  return header.size;
}

Result<DecodedRaster, std::string> decode(const std::filesystem::path& path, uint32_t box) {
  VESPOLIN_TRY_ASSIGN(bytes, read_whole_file(path));
  TurboJpeg handle(tjInitDecompress());
  if (!handle) return std::string("JPEG: ") + tjGetErrorStr2(nullptr);
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colorspace = 0;
  if (tjDecompressHeader3(handle.get(), bytes.data(), bytes.size(), &width, &height, &subsampling, &colorspace) != 0) {
    return turbojpeg_error(handle.get());
  }
  const PixelSize full{static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  VESPOLIN_TRY(check_decodable(full));

  const tjscalingfactor scale = reduced_scale(full, fit_in_box(full, box));
  const PixelSize scaled{static_cast<uint32_t>(TJSCALED(width, scale)), static_cast<uint32_t>(TJSCALED(height, scale))};
  const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  RgbaImage image(scaled);
  if (tjDecompress2(handle.get(), bytes.data(), bytes.size(), image.data(), static_cast<int>(scaled.width), 0,
                    static_cast<int>(scaled.height), cmyk ? TJPF_CMYK : TJPF_RGBA, 0) != 0 &&
      tjGetErrorCode(handle.get()) == TJERR_FATAL) {
    // Warnings (a cut-short file, extraneous bytes) still leave a usable picture.
    return turbojpeg_error(handle.get());
  }
  if (cmyk) {
    VESPOLIN_TRY_ASSIGN(inverted, has_adobe_segment(bytes));
    cmyk_to_rgba(image, inverted);
  }
  return DecodedRaster{std::move(image), full};
}

}  // namespace vespolin::thumbnail::jpeg_codec
