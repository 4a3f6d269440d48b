/*
 * Creates the main window around the given content and ties a WindowStateKeeper to it. The keeper
 * first restores the saved frame, then follows GTK's configure and state events into geometry_,
 * and writes that to the state file after a quiet period or at once when the window is asked to
 * close. geometry_ holds the normal frame together with the maximised and fullscreen flags, so the
 * frame must not be overwritten while either flag is set. The code uses GTK without locking and
 * belongs on the main thread.
 */
#include "host/main_window.h"

#include <string>

#include "host/brotli.h"
#include "host/window_state.h"
#include "platform/log.h"

namespace vespolin::host {
namespace {

constexpr std::string_view kLogTarget = "host::main_window";
constexpr guint kSaveDelayMs = 500;

// Returns a list that owns one reference to each pixbuf; the caller frees both. Icons that fail to
// decompress or decode are left out, so the result can be null, which is GLib's empty list.
GList* load_icons(std::span<const EmbeddedFile> icons) {
  GList* pixbufs = nullptr;
  for (const EmbeddedFile& icon : icons) {
    const auto png = brotli_decompress(icon.brotli);
    if (!png) continue;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
      // The loader owns its pixbuf, so the list takes a reference of its own before the loader is
      // released.
      if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
        pixbufs = g_list_append(pixbufs, g_object_ref(pixbuf));
    } else {
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }
  return pixbufs;
}

// Whether a saved frame still overlaps a monitor: monitors change between runs,
// and a window restored off every screen could not be reached.
bool is_on_a_monitor(const WindowGeometry& geometry) {
  GdkDisplay* display = gdk_display_get_default();
  // Any overlap is enough. With a single 1920x1080 monitor at 0,0, a frame starting at x = 1900
  // still counts, while one starting at x = 1920 does not.
  const GdkRectangle frame{geometry.x, geometry.y, geometry.width, geometry.height};
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    if (gdk_rectangle_intersect(&frame, &area, nullptr)) return true;
  }
  return false;
}

// Follows the window's geometry and writes it to the state file.
class WindowStateKeeper {
 public:
  WindowStateKeeper(GtkWindow* window, std::string label, std::filesystem::path file)
      : window_(window), label_(std::move(label)), file_(std::move(file)) {}
  ~WindowStateKeeper() {
    // The timer holds a raw pointer to this object and must not fire after it is gone.
    if (save_timer_ != 0) g_source_remove(save_timer_);
  }

  void restore(const WindowConfig& config) {
    const auto saved = load_window_geometry(file_, label_);
    if (!saved) return;
    // Taking over the saved flags now keeps early configure events from replacing the normal frame
    // of a window that starts maximised or fullscreen.
    geometry_ = *saved;
    // A saved size below the configured minimum is raised to it: a width of 600 with a minimum of
    // 800 becomes 800.
    gtk_window_set_default_size(window_, std::max(saved->width, config.min_width),
                                std::max(saved->height, config.min_height));
    // Off every monitor, only the position is dropped; the size and the flags still apply.
    if (is_on_a_monitor(*saved)) gtk_window_move(window_, saved->x, saved->y);
    if (saved->maximized) gtk_window_maximize(window_);
    if (saved->fullscreen) gtk_window_fullscreen(window_);
  }

  void connect() {
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  }

 private:
  // The normal frame is kept while maximised or fullscreen, so that the window
  // comes back at its former size when it is restored.
  static gboolean on_configure(GtkWindow* window, GdkEventConfigure*, WindowStateKeeper* self) {
    // GTK's own state is checked besides the flags because a configure event can arrive before
    // on_window_state() has updated them.
    if (!gtk_window_is_maximized(window) && !self->geometry_.maximized && !self->geometry_.fullscreen) {
      gtk_window_get_position(window, &self->geometry_.x, &self->geometry_.y);
      gtk_window_get_size(window, &self->geometry_.width, &self->geometry_.height);
    }
    self->schedule_save();
    return FALSE;
  }

  static gboolean on_window_state(GtkWindow*, GdkEventWindowState* event, WindowStateKeeper* self) {
    self->geometry_.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    self->geometry_.fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    self->schedule_save();
    // FALSE lets the other handlers of the event run as well.
    return FALSE;
  }

  static gboolean on_delete(GtkWindow*, GdkEvent*, WindowStateKeeper* self) {
    self->save();
    // FALSE lets GTK go on to destroy the window, so the state has to be written before this
    // returns.
    return FALSE;
  }

  void schedule_save() {
    // Each event restarts the wait, so a drag leads to one write: events at 0, 200 and 400 ms save
    // once, at about 900 ms.
    if (save_timer_ != 0) g_source_remove(save_timer_);
    save_timer_ = g_timeout_add(
        kSaveDelayMs,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<WindowStateKeeper*>(data);
          // Cleared first, because save() would otherwise remove the source that is running now.
          self->save_timer_ = 0;
          self->save();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void save() {
    // A direct save makes the pending one redundant, so it is cancelled.
    if (save_timer_ != 0) {
      g_source_remove(save_timer_);
      save_timer_ = 0;
    }
    // Without a usable size nothing is written, and the stored state stays as it was.
    if (geometry_.width <= 0 || geometry_.height <= 0) return;
    if (auto saved = save_window_geometry(file_, label_, geometry_); !saved) {
      platform::log_warn(kLogTarget, "ウィンドウの状態を保存できません: " + saved.error().display());
    }
  }

  GtkWindow* window_;
  std::string label_;
  std::filesystem::path file_;
  WindowGeometry geometry_;
  guint save_timer_ = 0;
};

}  // namespace

GtkWindow* create_main_window(const WindowConfig& config, std::span<const EmbeddedFile> icons, GtkWidget* content,
                              const std::filesystem::path& state_file) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  gtk_widget_set_size_request(content, config.min_width, config.min_height);
  gtk_container_add(GTK_CONTAINER(window), content);
  if (GList* pixbufs = load_icons(icons)) {
    gtk_window_set_default_icon_list(pixbufs);
    gtk_window_set_icon_list(window, pixbufs);
    // GTK keeps its own references to the icons, so the list and its references can go.
    g_list_free_full(pixbufs, g_object_unref);
  }
  auto* keeper = new WindowStateKeeper(window, config.label, state_file);
  keeper->restore(config);
  keeper->connect();
  // The window owns the keeper from here on, so the pointer given to the signal handlers lives as
  // long as the window does.
  g_object_set_data_full(G_OBJECT(window), "vespolin-window-state", keeper,
                         [](gpointer data) { delete static_cast<WindowStateKeeper*>(data); });
  return window;
}

}  // namespace vespolin::host
