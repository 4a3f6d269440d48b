/*
 * Renders a source file to WebP bytes in three stages: the extension picks a branch, the branch
 * yields an RgbaImage, and encode_webp() packs it. The raster branch finds a codec, decodes,
 * scales to the box and then applies the orientation. generate() adds the writing, which starts
 * only after render() has succeeded, so a failed rendering does not reach the target path.
 */
#include "thumbnail/generator.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "io/unique_fd.h"
#include "media/exif.h"
#include "thumbnail/alpha.h"
#include "thumbnail/orientation.h"
#include "thumbnail/pdf.h"
#include "thumbnail/raster/codec.h"
#include "thumbnail/scale.h"
#include "thumbnail/thumbnail_file.h"
#include "thumbnail/webp_encoder.h"

namespace vespolin::thumbnail {
namespace {

AppError thumbnail_failure(std::string_view reason) {
  return AppError::library(format_message("サムネイル生成に失敗: {}", {reason}));
}

Result<RgbaImage> raster_thumbnail(const std::filesystem::path& source, std::string_view extension) {
  const RasterCodec* codec = codec_for_extension(extension);
  if (codec == nullptr) {
    return thumbnail_failure(extension.empty()
                                 ? std::string("no decoder for a file without extension")
                                 : "no decoder for the file extension \"" + std::string(extension) + "\"");
  }
  // The pixels and the EXIF orientation are read through one open of the file,
  // so that both are the same file's even when it is renamed, moved to the
  // trash or replaced meanwhile.
  const io::UniqueFd file(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return thumbnail_failure(AppError::from_errno(errno, {}).detail());
  // This path leads to the open descriptor, so file must stay open until both the decoder and
  // read_orientation() are done.
  const std::filesystem::path opened = std::filesystem::path("/proc/self/fd") / std::to_string(file.get());
  Result<DecodedRaster, std::string> decoded = codec->decode(opened, kThumbnailBox);
  if (!decoded) return thumbnail_failure(decoded.error());

  // Measured from the full size, as the decoder gets the box too and its image may have another
  // size.
  const PixelSize target = fit_in_box(decoded->full_size, kThumbnailBox);
  RgbaImage image = std::move(decoded->image);
  // A picture already at the target size skips the round trip through 8-bit premultiplied values,
  // which loses precision at low alpha.
  if (image.size() != target) {
    premultiply_alpha(image);
    image = resample(image, target);
    unpremultiply_alpha(image);
  }
  // The box is square, so a picture that fits it still fits after its sides are swapped. A missing
  // orientation counts as 1.
  return apply_orientation(std::move(image), media::exif::read_orientation(opened).value_or(1));
}

}  // namespace

std::string branch_extension(const std::filesystem::path& source) {
  const std::string name = source.filename().string();
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  std::string extension = name.substr(dot + 1);
  // Bytes outside A to Z, those of UTF-8 letters included, pass unchanged.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return extension;
}

Result<std::vector<uint8_t>> render(const std::filesystem::path& source) {
  const std::string extension = branch_extension(source);
  VESPOLIN_TRY_ASSIGN(picture,
                      extension == "pdf" ? pdf::render_first_page(source) : raster_thumbnail(source, extension));
  Result<std::vector<uint8_t>, std::string> encoded = encode_webp(picture);
  if (!encoded) return thumbnail_failure(encoded.error());
  return std::move(encoded).value();
}

Result<void> generate(const std::filesystem::path& source, const std::filesystem::path& thumbnail) {
  VESPOLIN_TRY_ASSIGN(webp, render(source));
  return write_thumbnail_file(thumbnail, webp);
}

}  // namespace vespolin::thumbnail
