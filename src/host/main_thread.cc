#include "host/main_thread.h"

#include <glib.h>

namespace vespolin::host {

void post_to_main(std::function<void()> task) {
  auto* owned = new std::function<void()>(std::move(task));
  // An idle source at default priority: runs in order with other posted tasks,
  // and not behind drawing, unlike a plain idle.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace vespolin::host
