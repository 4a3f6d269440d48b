/*
 * Takes over drags that come from outside the web view and reports them as enter, over, drop and
 * leave events. FileDrops keeps one Drag per GTK drag context: the first motion creates it and
 * requests the URIs, on_data stores the paths and sends enter, and a drop or a confirmed leave
 * removes it. The URIs arrive asynchronously, so a drop may come before them and then has to wait.
 * Each map entry owns one reference to its context, and the view owns the FileDrops object.
 */
#include "host/drag_drop.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vespolin::host {
namespace {

// One drag from outside, from its first motion to its drop or leave. GTK gives
// the dragged URIs only on request, so they are asked for at the first motion
// and kept for the drop.
struct Drag {
  std::vector<std::string> paths;
  // Tells a reply that held no usable paths from one not yet received; an empty paths list alone
  // cannot.
  bool has_data = false;
  bool entered = false;       // "enter" sent
  bool drop_pending = false;  // dropped before the data arrived
  guint drop_time = 0;
  int x = 0;
  int y = 0;
};

class FileDrops {
 public:
  explicit FileDrops(DragEventSender send) : send_(std::move(send)) {}
  ~FileDrops() {
    for (auto& [context, drag] : drags_) g_object_unref(context);
  }

  void connect(WebKitWebView* view) {
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), this);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), this);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), this);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), this);
  }

 private:
  static bool is_from_page(GtkWidget* view, GdkDragContext* context) {
    return gtk_drag_get_source_widget(context) == view;
  }

  Drag* find(GdkDragContext* context) {
    const auto found = drags_.find(context);
    return found == drags_.end() ? nullptr : &found->second;
  }

  void forget(GdkDragContext* context) {
    // The entry owned one reference, so it is released only when an entry was really erased.
    if (drags_.erase(context) > 0) g_object_unref(context);
  }

  void send(std::string_view type, const Drag& drag, bool with_paths) {
    send_(json::Value{{"type", type},
                      {"paths", with_paths ? json::Value(drag.paths) : json::Value::array()},
                      {"position", {{"x", drag.x}, {"y", drag.y}}}});
  }

  static void request_uris(GtkWidget* view, GdkDragContext* context, guint time) {
    gtk_drag_get_data(view, context, gdk_atom_intern_static_string("text/uri-list"), time);
  }

  static gboolean on_motion(GtkWidget* view, GdkDragContext* context, int x, int y, guint time, FileDrops* self) {
    if (is_from_page(view, context)) return FALSE;
    auto [entry, is_new] = self->drags_.try_emplace(context);
    Drag& drag = entry->second;
    drag.x = x;
    drag.y = y;
    // Until the data has arrived only the position is updated, so the page does not get over
    // before enter, and enter carries the latest position.
    if (is_new) {
      g_object_ref(context);
      request_uris(view, context, time);
    } else if (drag.entered) {
      self->send("over", drag, false);
    }
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    // TRUE ends the emission, so WebKit's own drag handling does not run; the signals without a
    // return value need an explicit stop instead.
    return TRUE;
  }

  static void on_data(GtkWidget* view, GdkDragContext* context, int, int, GtkSelectionData* data, guint, guint,
                      FileDrops* self) {
    Drag* drag = self->find(context);
    if (drag == nullptr) return;
    g_signal_stop_emission_by_name(view, "drag-data-received");
    // A drop that outruns the data asks for it again, so two replies can come; only the first
    // fills the list. URIs that are not local files are skipped, and enter is sent even if no path
    // remains.
    if (!drag->has_data) {
      drag->has_data = true;
      if (gchar** uris = gtk_selection_data_get_uris(data)) {
        for (gchar** uri = uris; *uri != nullptr; ++uri) {
          if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
            drag->paths.emplace_back(path);
            g_free(path);
          }
        }
        g_strfreev(uris);
      }
    }
    if (!drag->entered) {
      drag->entered = true;
      self->send("enter", *drag, true);
    }
    // Placed after enter so that the page sees enter before drop. finish_drop erases the entry, so
    // drag must not be used afterwards.
    if (drag->drop_pending) self->finish_drop(context, *drag, drag->drop_time);
  }

  static gboolean on_drop(GtkWidget* view, GdkDragContext* context, int x, int y, guint time, FileDrops* self) {
    if (is_from_page(view, context)) return FALSE;
    Drag* drag = self->find(context);
    if (drag == nullptr) {
      // A drop without any motion seen (possible with synthetic drags).
      drag = &self->drags_[g_object_ref(context)];
    }
    drag->x = x;
    drag->y = y;
    if (drag->has_data) {
      self->finish_drop(context, *drag, time);
    } else {
      drag->drop_pending = true;
      drag->drop_time = time;
      request_uris(view, context, time);
    }
    return TRUE;
  }

  void finish_drop(GdkDragContext* context, Drag& drag, guint time) {
    // The drag is a reference into the map, so the event must be sent before forget erases it. The
    // FALSE given to gtk_drag_finish tells the source to keep its data.
    send("drop", drag, true);
    gtk_drag_finish(context, TRUE, FALSE, time);
    forget(context);
  }

  // GTK sends "drag-leave" also just before "drag-drop", in the same event. The
  // leave is therefore sent from an idle callback, once it is clear no drop followed.
  static void on_leave(GtkWidget* view, GdkDragContext* context, guint, FileDrops* self) {
    if (self->find(context) == nullptr) return;
    g_signal_stop_emission_by_name(view, "drag-leave");
    struct Pending {
      FileDrops* self;
      GdkDragContext* context;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
          auto* pending = static_cast<Pending*>(data);
          Drag* drag = pending->self->find(pending->context);
          // A finished drop has already removed the entry, and a pending one still needs it for
          // on_data, so neither is treated as a leave. The page hears of a leave only if enter was
          // sent before.
          if (drag != nullptr && !drag->drop_pending) {
            if (drag->entered) pending->self->send("leave", *drag, false);
            pending->self->forget(pending->context);
          }
          return G_SOURCE_REMOVE;
        },
        new Pending{self, context}, [](gpointer data) { delete static_cast<Pending*>(data); });
  }

  DragEventSender send_;
  std::map<GdkDragContext*, Drag> drags_;
};

}  // namespace

void attach_file_drops(WebKitWebView* view, DragEventSender send) {
  auto* drops = new FileDrops(std::move(send));
  drops->connect(view);
  g_object_set_data_full(G_OBJECT(view), "vespolin-file-drops", drops,
                         [](gpointer data) { delete static_cast<FileDrops*>(data); });
}

}  // namespace vespolin::host
