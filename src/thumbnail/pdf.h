// The first page of a PDF as a picture, rendered by PDFium.
//
// PDFium is found (see pdfium_locator.h), loaded and initialised at the first PDF
// that needs it and kept for the rest of the process; a failed search or load
// leaves nothing behind, so the next PDF tries again. All PDF work is serialised
// by one process-wide lock: PDFium allows one caller at a time.
#pragma once

#include <cstdint>
#include <filesystem>

#include "error.h"
#include "thumbnail/raster/rgba_image.h"

namespace vespolin::thumbnail::pdf {

inline constexpr uint32_t kPageWidth = 512;

// Renders the first page kPageWidth pixels wide, as tall as its proportions give,
// on white. Errors (AppError::Library):
//   "pdfium ライブラリが見つかりません (SKILLS.md 参照)"  no library file found
//   "pdfium のロードに失敗: {}"   the library cannot be loaded (the loader's text)
//   "PDF を開けません: {}"        the file cannot be opened or is not a PDF PDFium reads
//   "PDF にページがありません: {}" no pages, or the first one cannot be loaded
//   "PDF のレンダリングに失敗: {}" rendering fails, or the page would render taller
//                                  than a WebP picture may be (refused before drawing)
//   "PDF ビットマップの変換に失敗"  the rendered bitmap cannot be read
Result<RgbaImage> render_first_page(const std::filesystem::path& source);

}  // namespace vespolin::thumbnail::pdf
