// PDFium's C entry points, bound at run time. Only the few calls the thumbnailer
// makes are declared, with the types of PDFium's C interface (handles are opaque
// pointers, FPDF_DWORD is unsigned long, FPDF_BOOL is int).
#pragma once

#include <filesystem>
#include <string>

#include "result.h"

namespace vespolin::thumbnail::pdfium {

using Handle = void*;

// PDFium's FPDF_FILEACCESS: the document's length and a reader of its blocks,
// which fills `buffer` with `size` bytes from `position` and returns nonzero on success.
struct FileAccess {
  unsigned long length;
  int (*get_block)(void* param, unsigned long position, unsigned char* buffer, unsigned long size);
  void* param;
};

// FPDF_GetLastError codes.
enum LastError : unsigned long { kSuccess = 0, kUnknown, kFile, kFormat, kPassword, kSecurity, kPage };

// FPDF_RenderPageBitmap flag: draw annotations too.
inline constexpr int kRenderAnnotations = 0x01;

struct Api {
  void (*init_library)();
  Handle (*load_custom_document)(FileAccess* access, const char* password);
  unsigned long (*get_last_error)();
  int (*get_page_count)(Handle document);
  Handle (*load_page)(Handle document, int index);
  float (*get_page_width)(Handle page);
  float (*get_page_height)(Handle page);
  Handle (*bitmap_create)(int width, int height, int alpha);
  // Declared without its result, which older PDFium builds do not return.
  void (*bitmap_fill_rect)(Handle bitmap, int left, int top, int width, int height, unsigned long argb);
  void (*render_page_bitmap)(Handle bitmap, Handle page, int x, int y, int width, int height, int rotation, int flags);
  void* (*bitmap_get_buffer)(Handle bitmap);
  int (*bitmap_get_width)(Handle bitmap);
  int (*bitmap_get_height)(Handle bitmap);
  int (*bitmap_get_stride)(Handle bitmap);
  void (*bitmap_destroy)(Handle bitmap);
  void (*close_page)(Handle page);
  void (*close_document)(Handle document);
};

// Loads the library file (lazy binding; its symbols kept local and ahead of the
// process's own, since its bundled FreeType would otherwise clash with the
// desktop's) and looks up every entry point. The library stays loaded for the
// rest of the process. Error: the loader's text.
Result<Api, std::string> bind(const std::filesystem::path& library);

}  // namespace vespolin::thumbnail::pdfium
