// Pixel sizes and 8-bit RGBA pictures, the currency of the decoders, the
// resampler and the WebP encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vespolin::thumbnail {

struct PixelSize {
  uint32_t width = 0;
  uint32_t height = 0;

  bool operator==(const PixelSize&) const = default;
};

// Four bytes per pixel (red, green, blue, alpha), rows from top to bottom with no
// padding. Alpha is straight (not premultiplied) unless a function says otherwise.
// The buffer always matches its size. The clipboard's pixels are another record
// (platform::ClipboardImage): they come from outside, unchecked, through an
// interface below this module.
class RgbaImage {
 public:
  // The pixels start uninitialised: every producer writes all of them, and
  // clearing a large decode target first would cost as much as filling it.
  explicit RgbaImage(PixelSize size)
      : size_(size), pixels_(std::make_unique_for_overwrite<uint8_t[]>(byte_count(size))) {}

  PixelSize size() const { return size_; }
  uint32_t width() const { return size_.width; }
  uint32_t height() const { return size_.height; }
  size_t stride() const { return size_t{size_.width} * 4; }
  size_t byte_size() const { return byte_count(size_); }

  uint8_t* data() { return pixels_.get(); }
  const uint8_t* data() const { return pixels_.get(); }
  uint8_t* row(uint32_t y) { return data() + y * stride(); }
  const uint8_t* row(uint32_t y) const { return data() + y * stride(); }

  static size_t byte_count(PixelSize size) { return size_t{size.width} * size.height * 4; }

 private:
  PixelSize size_;
  std::unique_ptr<uint8_t[]> pixels_;
};

}  // namespace vespolin::thumbnail
