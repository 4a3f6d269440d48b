// Files dragged onto the web view from other applications reach the page as
// "drag-drop" events: {type: "enter"|"over"|"drop"|"leave", paths, position}.
// WebKit's own handling of such drags never runs, so a drop never navigates
// the page. Drags that start inside the page itself stay WebKit's.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

#include "json/json.h"

namespace vespolin::host {

inline constexpr std::string_view kDragDropEvent = "drag-drop";

// Sends one drag event's payload to the page.
using DragEventSender = std::function<void(const json::Value& payload)>;

// Takes over external drags on `view` for as long as the view lives.
void attach_file_drops(WebKitWebView* view, DragEventSender send);

}  // namespace vespolin::host
