/*
 * Lets a pool thread read the clipboard image by handing the request to the main thread and
 * sleeping until it is finished. Each read has its own Request, listed in pending_ while its
 * thread waits. Either GTK's callback or shut_down() finishes it, and the first to do so decides
 * the result.
 */
#include "host/clipboard.h"

#include <gtk/gtk.h>

#include <condition_variable>
#include <optional>

#include "host/main_thread.h"

namespace vespolin::host {

// Shared by the waiting thread, pending_ and the GTK callback, so a callback that comes after the
// reader has gone still finds it alive.
struct GtkClipboardReader::Request {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  std::optional<platform::ClipboardImage> image;

  void finish(std::optional<platform::ClipboardImage> result) {
    {
      std::lock_guard guard(mutex);
      // A late second answer must not touch `image`, which the reader may already have taken.
      if (done) return;
      done = true;
      image = std::move(result);
    }
    answered.notify_all();
  }
};

namespace {

AppError no_image() { return AppError::invalid_input("クリップボードに画像がありません"); }

// Tight 8-bit RGBA rows from a pixbuf of 3 or 4 channels with padded rows.
std::optional<platform::ClipboardImage> to_rgba(GdkPixbuf* pixbuf) {
  if (pixbuf == nullptr || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
      gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB) {
    return std::nullopt;
  }
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  if (channels != 3 && channels != 4) return std::nullopt;
  platform::ClipboardImage image;
  image.width = static_cast<uint32_t>(gdk_pixbuf_get_width(pixbuf));
  image.height = static_cast<uint32_t>(gdk_pixbuf_get_height(pixbuf));
  image.pixels.resize(size_t{image.width} * image.height * 4);
  const guint8* rows = gdk_pixbuf_read_pixels(pixbuf);
  const size_t stride = static_cast<size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  uint8_t* out = image.pixels.data();
  for (uint32_t y = 0; y < image.height; ++y) {
    // Rows start `stride` bytes apart: three RGB pixels fill 9 bytes, but the next row may start
    // at 12.
    const guint8* in = rows + y * stride;
    for (uint32_t x = 0; x < image.width; ++x, in += channels, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = channels == 4 ? in[3] : 255;
    }
  }
  return image;
}

}  // namespace

Result<platform::ClipboardImage> GtkClipboardReader::read_image() {
  if (g_main_context_is_owner(g_main_context_default())) return no_image();
  auto request = std::make_shared<Request>();
  {
    std::lock_guard guard(mutex_);
    // Checked under the same lock as the insert: a read is either refused here or seen by
    // shut_down(), so none waits for a main loop that has ended.
    if (shut_down_) return no_image();
    pending_.insert(request);
  }
  post_to_main([request] {
    gtk_clipboard_request_image(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        [](GtkClipboard*, GdkPixbuf* pixbuf, gpointer data) {
          std::unique_ptr<std::shared_ptr<Request>> owned(static_cast<std::shared_ptr<Request>*>(data));
          (*owned)->finish(to_rgba(pixbuf));
        },
        new std::shared_ptr<Request>(request));
  });
  std::optional<platform::ClipboardImage> image;
  {
    std::unique_lock lock(request->mutex);
    // The predicate covers an answer that came before the wait began, and spurious wake-ups.
    request->answered.wait(lock, [&] { return request->done; });
    image = std::move(request->image);
  }
  {
    std::lock_guard guard(mutex_);
    pending_.erase(request);
  }
  if (!image) return no_image();
  return std::move(*image);
}

void GtkClipboardReader::shut_down() {
  std::set<std::shared_ptr<Request>> pending;
  {
    std::lock_guard guard(mutex_);
    shut_down_ = true;
    // Copied so that the requests can be finished without holding mutex_, while woken readers
    // erase their own entries from pending_.
    pending = pending_;
  }
  for (const auto& request : pending) request->finish(std::nullopt);
}

}  // namespace vespolin::host
