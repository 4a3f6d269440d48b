// The page draws its own menus. The web view's own menu shows only over editable
// text, with its editing entries; a right-click anywhere else that the page leaves
// alone shows nothing, so no entry of it can reload the page or move it back
// and forth, which would lose the page's state and a note's unsaved text.
#pragma once

#include <webkit2/webkit2.h>

namespace vespolin::host {

// Keeps the web view's own menu of `view` to editable text for as long as the view lives.
void limit_menu_to_editable_text(WebKitWebView* view);

}  // namespace vespolin::host
