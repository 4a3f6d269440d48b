// GIF through giflib: the first frame, drawn at its place on the logical screen,
// which is the picture's size. Pixels the frame leaves uncovered stay transparent.
#include <gif_lib.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "thumbnail/raster/decode_limit.h"
#include "thumbnail/raster/format_codecs.h"
#include "thumbnail/raster/source_file.h"

namespace vespolin::thumbnail::gif_codec {
namespace {

// Frees giflib's own state only. The FILE was passed as user data, so it stays with its owner and
// is closed there.
struct GifClose {
  void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};
using Gif = std::unique_ptr<GifFileType, GifClose>;

// Takes a code, not the GIF handle, because a failed open leaves no handle to ask. GifErrorString
// gives null for codes it does not know.
std::string gif_error(int code) {
  const char* text = GifErrorString(code);
  return std::string("GIF: ") + (text != nullptr ? text : "unknown error");
}

// The reader giflib calls for its input; UserData is the FILE given to DGifOpen. A short count at
// the end of the file is passed on for giflib to report.
int read_from_file(GifFileType* gif, GifByteType* buffer, int length) {
  return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(length), static_cast<std::FILE*>(gif->UserData)));
}

// Reads the header and the logical screen; the file must outlive the result.
Result<Gif, std::string> open_gif(std::FILE* file) {
  int error = 0;
  Gif gif(DGifOpen(file, read_from_file, &error));
  if (!gif) return gif_error(error);
  return gif;
}

PixelSize screen_size(const GifFileType& gif) {
  return {static_cast<uint32_t>(gif.SWidth), static_cast<uint32_t>(gif.SHeight)};
}

// The rows of a frame in the order they are stored: interlaced frames come in four passes.
std::vector<int> stored_row_order(const GifImageDesc& frame) {
  std::vector<int> rows;
  rows.reserve(static_cast<size_t>(std::max(frame.Height, 0)));
  if (!frame.Interlace) {
    for (int y = 0; y < frame.Height; ++y) rows.push_back(y);
    return rows;
  }
  // Pairs of first row and step. A frame of 10 rows is stored as 0, 8, then 4, then 2, 6, then 1,
  // 3, 5, 7, 9.
  constexpr std::array<std::pair<int, int>, 4> kPasses{{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};
  for (auto [start, step] : kPasses) {
    for (int y = start; y < frame.Height; y += step) rows.push_back(y);
  }
  return rows;
}

// Decodes the current frame line by line and copies its visible pixels to the canvas.
// DGifGetImageDesc must have run first, since it fills gif.Image and readies the pixel data.
Result<void, std::string> draw_frame(GifFileType& gif, int transparent_index, RgbaImage& canvas) {
  const GifImageDesc& frame = gif.Image;
  // A frame's own colour table takes precedence over the one shared by the file.
  const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif.SColorMap;
  if (colours == nullptr) return std::string("GIF: the picture has no colour table");
  std::vector<GifPixelType> line(static_cast<size_t>(std::max(frame.Width, 0)));
  for (int y : stored_row_order(frame)) {
    // The line is read before the test of its position: the compressed data is one continuous
    // stream, so a row off the canvas must still be consumed to reach the next.
    if (DGifGetLine(&gif, line.data(), frame.Width) == GIF_ERROR) return gif_error(gif.Error);
    const int canvas_y = frame.Top + y;
    if (canvas_y < 0 || canvas_y >= gif.SHeight) continue;
    uint8_t* row = canvas.row(static_cast<uint32_t>(canvas_y));
    for (int x = 0; x < frame.Width; ++x) {
      const int canvas_x = frame.Left + x;
      const int index = line[static_cast<size_t>(x)];
      // Pixels off the screen, transparent ones and indices beyond the colour table leave the
      // canvas as it is. On a screen 10 wide, a frame at Left 8 with Width 4 draws its first two
      // columns only.
      if (canvas_x < 0 || canvas_x >= gif.SWidth || index == transparent_index || index >= colours->ColorCount) {
        continue;
      }
      const GifColorType& colour = colours->Colors[index];
      uint8_t* pixel = row + size_t(canvas_x) * 4;
      pixel[0] = colour.Red;
      pixel[1] = colour.Green;
      pixel[2] = colour.Blue;
      pixel[3] = 255;
    }
  }
  return {};
}

// Skips an extension's data blocks, keeping the transparent index of a graphic control block.
Result<void, std::string> read_extension(GifFileType& gif, int& transparent_index) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(&gif, &code, &block) == GIF_ERROR) return gif_error(gif.Error);
  if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
    GraphicsControlBlock control;
    // A block starts with its length, followed by the data, hence block[0] and block + 1. A block
    // giflib cannot interpret leaves the earlier index in place.
    if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent_index = control.TransparentColor;
  }
  // All remaining blocks must be consumed, or the next record would be looked for in the middle of
  // the extension. giflib sets block to null after the last one.
  while (block != nullptr) {
    if (DGifGetExtensionNext(&gif, &block) == GIF_ERROR) return gif_error(gif.Error);
  }
  return {};
}

}  // namespace

Result<PixelSize, std::string> read_size(const std::filesystem::path& path) {
  VESPOLIN_TRY_ASSIGN(file, open_for_reading(path));
  VESPOLIN_TRY_ASSIGN(gif, open_gif(file.get()));
  return screen_size(*gif);
}

Result<DecodedRaster, std::string> decode(const std::filesystem::path& path, uint32_t /*box*/) {
  VESPOLIN_TRY_ASSIGN(file, open_for_reading(path));
  VESPOLIN_TRY_ASSIGN(gif, open_gif(file.get()));
  const PixelSize size = screen_size(*gif);
  VESPOLIN_TRY(check_decodable(size));
  RgbaImage canvas(size);
  // Zero bytes give every pixel an alpha of 0, which draw_frame overwrites only where it draws.
  std::memset(canvas.data(), 0, canvas.byte_size());

  // NO_TRANSPARENT_COLOR is -1, which no pixel index equals, so a file without a graphic control
  // block draws every valid colour.
  int transparent_index = NO_TRANSPARENT_COLOR;
  // Records are read in file order. A graphic control block precedes its image, so the transparent
  // index is known by the time the frame is drawn, and the first image ends the loop.
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return gif_error(gif->Error);
    if (record == TERMINATE_RECORD_TYPE) return std::string("GIF: the file holds no picture");
    if (record == EXTENSION_RECORD_TYPE) {
      VESPOLIN_TRY(read_extension(*gif, transparent_index));
    } else if (record == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return gif_error(gif->Error);
      VESPOLIN_TRY(draw_frame(*gif, transparent_index, canvas));
      return DecodedRaster{std::move(canvas), size};
    }
  }
}

}  // namespace vespolin::thumbnail::gif_codec
