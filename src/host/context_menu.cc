#include "host/context_menu.h"

namespace vespolin::host {
namespace {

// Returning TRUE tells the view that the menu was handled: it shows none.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  return webkit_hit_test_result_context_is_editable(hit) ? FALSE : TRUE;
}

}  // namespace

void limit_menu_to_editable_text(WebKitWebView* view) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace vespolin::host
