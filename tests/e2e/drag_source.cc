// A small drag source for the end-to-end tests: a window at a given position
// whose whole area drags one or more files as text/uri-list, like a file manager
// would with a selection.
//
//   vespolin_drag_source <file> <x> <y> [<file>...]
//
// Prints "ready" once the window is on screen.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> uris;

void send_uris(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  std::vector<gchar*> list;
  for (std::string& uri : uris) list.push_back(uri.data());
  list.push_back(nullptr);
  gtk_selection_data_set_uris(data, list.data());
}

bool add_uri(const char* path) {
  gchar* converted = g_filename_to_uri(path, nullptr, nullptr);
  if (converted == nullptr) return false;
  uris.emplace_back(converted);
  g_free(converted);
  return true;
}

gboolean announce_ready(GtkWidget*, GdkEvent*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: vespolin_drag_source <file> <x> <y> [<file>...]\n");
    return 2;
  }
  gtk_init(nullptr, nullptr);
  if (!add_uri(argv[1])) return 2;
  for (int extra = 4; extra < argc; ++extra) {
    if (!add_uri(argv[extra])) return 2;
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 120);
  gtk_window_move(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(area), gtk_label_new("drag me"));
  gtk_container_add(GTK_CONTAINER(window), area);

  static GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(send_uris), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(announce_ready), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
