/*
 * Renders a page through a bound PDFium library: bind once, open the document, load page 0, work
 * out the size, draw into a bitmap and convert that to RGBA. render_first_page() holds pdf_lock
 * throughout, and the helpers that touch PDFium or binding rely on it. Handles sit in Owned
 * objects declared in the order they are obtained, so they close in reverse: bitmap, page,
 * document, then the file, with the lock released last.
 */
#include "thumbnail/pdf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

#include "io/unique_fd.h"
#include "thumbnail/pdfium_binding.h"
#include "thumbnail/pdfium_locator.h"
#include "thumbnail/webp_encoder.h"

namespace vespolin::thumbnail::pdf {
namespace {

std::mutex pdf_lock;
// Guarded by pdf_lock; set once, never cleared.
std::optional<pdfium::Api> binding;

AppError failure(std::string_view pattern, std::string_view detail) {
  return AppError::library(format_message(pattern, {detail}));
}

std::string os_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

std::string pdfium_error_text(unsigned long code) {
  switch (code) {
    case pdfium::kFile:
      return "the file cannot be read";
    case pdfium::kFormat:
      return "not a PDF file, or a damaged one";
    case pdfium::kPassword:
      return "the document is protected by a password";
    case pdfium::kSecurity:
      return "the document's security scheme is not supported";
    case pdfium::kPage:
      return "the page is missing or damaged";
    default:
      return "unknown PDFium error";
  }
}

// The caller must hold pdf_lock. The pointer returned stays valid because binding is not reset
// once set.
Result<const pdfium::Api*> bound_pdfium() {
  if (!binding) {
    const std::optional<std::filesystem::path> library = locate_pdfium();
    if (!library) return AppError::library("pdfium ライブラリが見つかりません (SKILLS.md 参照)");
    Result<pdfium::Api, std::string> api = pdfium::bind(*library);
    if (!api) return failure("pdfium のロードに失敗: {}", api.error());
    api->init_library();
    // Stored after init_library(), so a set binding also means an initialised library.
    binding = *api;
  }
  return &*binding;
}

// Closes a PDFium object with its closing entry point when it goes out of scope.
class Owned {
 public:
  Owned(pdfium::Handle handle, void (*close)(pdfium::Handle)) : handle_(handle), close_(close) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() {
    // A failed load leaves a null handle, which must not reach the closing function. Copying is
    // deleted so that a handle is closed once.
    if (handle_ != nullptr) close_(handle_);
  }
  pdfium::Handle get() const { return handle_; }

 private:
  pdfium::Handle handle_;
  void (*close_)(pdfium::Handle);
};

// PDFium reads the document through this as it needs it, so large files are never held whole.
int read_block(void* param, unsigned long position, unsigned char* buffer, unsigned long size) {
  const int fd = *static_cast<const int*>(param);
  // pread may deliver less than asked, so the loop goes on until the block is full. It takes an
  // explicit position and leaves the file offset alone.
  while (size > 0) {
    ssize_t count = ::pread(fd, buffer, size, static_cast<off_t>(position));
    if (count < 0 && errno == EINTR) continue;
    // Zero means the file ended before the block was full, which is reported as a failure like a
    // read error.
    if (count <= 0) return 0;
    buffer += count;
    position += static_cast<unsigned long>(count);
    size -= static_cast<unsigned long>(count);
  }
  return 1;
}

Result<PixelSize> rendered_size(const pdfium::Api& api, pdfium::Handle page) {
  const double width = api.get_page_width(page);
  const double height = api.get_page_height(page);
  // Written as a negation so that NaN is refused too.
  if (!(width > 0 && height > 0)) return failure("PDF のレンダリングに失敗: {}", "the page has no area");
  // A page of 595 x 842 points gives 512 * 842 / 595 = 724.5, so 725 rows. max() keeps an
  // extremely wide page at one row.
  const double rendered_height = std::max(1.0, std::round(kPageWidth * height / width));
  // Compared as a double, before the cast to uint32_t, which a huge value would not fit.
  if (rendered_height > kMaxWebpSide) {
    return failure("PDF のレンダリングに失敗: {}", "the page would render " + std::to_string(kPageWidth) + " x " +
                                                       std::to_string(static_cast<uint64_t>(rendered_height)) +
                                                       " pixels, taller than the " + std::to_string(kMaxWebpSide) +
                                                       " a thumbnail can be");
  }
  return PixelSize{kPageWidth, static_cast<uint32_t>(rendered_height)};
}

// PDFium draws BGRA rows with a stride of its own.
Result<RgbaImage> to_rgba(const pdfium::Api& api, pdfium::Handle bitmap) {
  const auto* pixels = static_cast<const uint8_t*>(api.bitmap_get_buffer(bitmap));
  const int width = api.bitmap_get_width(bitmap);
  const int height = api.bitmap_get_height(bitmap);
  const int stride = api.bitmap_get_stride(bitmap);
  // A shorter stride would make the loop below read past the end of a row.
  if (pixels == nullptr || width <= 0 || height <= 0 || stride < width * 4) {
    return AppError::library("PDF ビットマップの変換に失敗");
  }
  RgbaImage image({static_cast<uint32_t>(width), static_cast<uint32_t>(height)});
  for (uint32_t y = 0; y < image.height(); ++y) {
    const uint8_t* in = pixels + size_t{y} * static_cast<size_t>(stride);
    uint8_t* out = image.row(y);
    for (uint32_t x = 0; x < image.width(); ++x, in += 4, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = in[3];
    }
  }
  return image;
}

}  // namespace

Result<RgbaImage> render_first_page(const std::filesystem::path& source) {
  std::lock_guard lock(pdf_lock);
  VESPOLIN_TRY_ASSIGN(api, bound_pdfium());

  io::UniqueFd file(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info;
  if (!file.valid() || ::fstat(file.get(), &info) != 0) return failure("PDF を開けません: {}", os_error_text(errno));
  int fd = file.get();
  // PDFium keeps using access and fd while the document is open, so both are declared before
  // document and outlive it.
  pdfium::FileAccess access{static_cast<unsigned long>(info.st_size), read_block, &fd};
  Owned document(api->load_custom_document(&access, nullptr), api->close_document);
  // The error code is asked for right after the failed call, before another PDFium call can
  // replace it.
  if (document.get() == nullptr) return failure("PDF を開けません: {}", pdfium_error_text(api->get_last_error()));

  if (api->get_page_count(document.get()) <= 0)
    return failure("PDF にページがありません: {}", "the document has no pages");
  Owned page(api->load_page(document.get(), 0), api->close_page);
  if (page.get() == nullptr) return failure("PDF にページがありません: {}", pdfium_error_text(api->get_last_error()));

  VESPOLIN_TRY_ASSIGN(size, rendered_size(*api, page.get()));
  const int width = static_cast<int>(size.width);
  const int height = static_cast<int>(size.height);
  Owned bitmap(api->bitmap_create(width, height, 1), api->bitmap_destroy);
  if (bitmap.get() == nullptr) {
    return failure("PDF のレンダリングに失敗: {}",
                   "cannot allocate a bitmap of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
  }
  // The new bitmap has an alpha channel; filling it with opaque white first gives the page its
  // background, since drawing goes on top.
  api->bitmap_fill_rect(bitmap.get(), 0, 0, width, height, 0xFFFFFFFFul);
  api->render_page_bitmap(bitmap.get(), page.get(), 0, 0, width, height, 0, pdfium::kRenderAnnotations);
  return to_rgba(*api, bitmap.get());
}

}  // namespace vespolin::thumbnail::pdf
