// Thumbnails of item files: a lossy WebP picture whose longer side is 512 pixels
// for a raster image, or the first page of a PDF rendered 512 pixels wide.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "error.h"

namespace vespolin::thumbnail {

// Raster thumbnails fit a square of this many pixels.
inline constexpr uint32_t kThumbnailBox = 512;

// The thumbnail of `source` as the bytes of a WebP file. The branch is chosen by
// the source's extension, never its content: "pdf" (any letter case) renders the
// first page (see pdf.h); png, jpg, jpeg, gif, webp, tiff and bmp are decoded,
// scaled to fit kThumbnailBox (small pictures are enlarged) and turned upright by
// their EXIF orientation. Everything else fails.
//
// Errors: AppError::Library "サムネイル生成に失敗: {}" with the decoder's or
// encoder's text for a picture that cannot be decoded or encoded; the messages of
// pdf::render_first_page for PDFs. Safe to call from many threads.
Result<std::vector<uint8_t>> render(const std::filesystem::path& source);

// Renders the thumbnail of `source` and writes it at `thumbnail` (see
// write_thumbnail_file), creating its folder (none above it) and replacing an earlier one.
// Errors: those of render; AppError::Io when the file cannot be written. A failure
// leaves an earlier thumbnail as it was.
Result<void> generate(const std::filesystem::path& source, const std::filesystem::path& thumbnail);

// The extension that chooses the branch: the part of the file name after its last
// ".", in ASCII lower case; empty when the name has no "." or only a leading one.
std::string branch_extension(const std::filesystem::path& source);

}  // namespace vespolin::thumbnail
