/*
 * Loads the library and fills an Api table with its entry points, all or nothing: a table is
 * returned only when every lookup succeeded. After success the library stays loaded, because the
 * pointers in the table lead into it.
 */
#include "thumbnail/pdfium_binding.h"

#include <dlfcn.h>

namespace vespolin::thumbnail::pdfium {
namespace {

std::string loader_error() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown loader error";
}

// Looks up one entry point into `function`; false (with dlerror set) when it is missing.
template <class Function>
bool look_up(void* library, const char* name, Function& function) {
  // Clears an older error, so that loader_error() afterwards describes this lookup.
  dlerror();
  void* symbol = dlsym(library, name);
  function = reinterpret_cast<Function>(symbol);
  return symbol != nullptr;
}

}  // namespace

Result<Api, std::string> bind(const std::filesystem::path& library) {
  // RTLD_LOCAL keeps the library's symbols from other libraries; RTLD_DEEPBIND makes it prefer its
  // own symbols to others of the same name.
  void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_DEEPBIND);
  if (handle == nullptr) return loader_error();
  Api api{};
  // The && chain stops at the first missing name, so the pending error describes that one.
  const bool complete =
      look_up(handle, "FPDF_InitLibrary", api.init_library) &&
      look_up(handle, "FPDF_LoadCustomDocument", api.load_custom_document) &&
      look_up(handle, "FPDF_GetLastError", api.get_last_error) &&
      look_up(handle, "FPDF_GetPageCount", api.get_page_count) && look_up(handle, "FPDF_LoadPage", api.load_page) &&
      look_up(handle, "FPDF_GetPageWidthF", api.get_page_width) &&
      look_up(handle, "FPDF_GetPageHeightF", api.get_page_height) &&
      look_up(handle, "FPDFBitmap_Create", api.bitmap_create) &&
      look_up(handle, "FPDFBitmap_FillRect", api.bitmap_fill_rect) &&
      look_up(handle, "FPDF_RenderPageBitmap", api.render_page_bitmap) &&
      look_up(handle, "FPDFBitmap_GetBuffer", api.bitmap_get_buffer) &&
      look_up(handle, "FPDFBitmap_GetWidth", api.bitmap_get_width) &&
      look_up(handle, "FPDFBitmap_GetHeight", api.bitmap_get_height) &&
      look_up(handle, "FPDFBitmap_GetStride", api.bitmap_get_stride) &&
      look_up(handle, "FPDFBitmap_Destroy", api.bitmap_destroy) && look_up(handle, "FPDF_ClosePage", api.close_page) &&
      look_up(handle, "FPDF_CloseDocument", api.close_document);
  if (!complete) {
    // Copied before dlclose(), which can replace the loader's message.
    std::string error = loader_error();
    dlclose(handle);
    return error;
  }
  return api;
}

}  // namespace vespolin::thumbnail::pdfium
