// Closing the window gives the page a moment to save what it holds (the text of an
// open note). While the page listens for `window:close-requested`, a close of the
// window by the user is held back and the page is told; the window closes when the
// page answers with `window:close`, or after a grace period should the page not
// answer. The page may answer with `window:keep_open` instead, to ask the user about
// text it could not save: the window stays, and the next close asks the page again.
// A page that does not listen is not waited for.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <string_view>

#include "host/event_hub.h"

namespace vespolin::host {

inline constexpr std::string_view kCloseRequestedEvent = "window:close-requested";
inline constexpr std::chrono::milliseconds kPageCloseGrace{3000};

// Holds the window's closes for the page from now on; `events` must outlive the window.
void hold_close_for_page(GtkWindow* window, EventHub& events, std::chrono::milliseconds grace = kPageCloseGrace);

// Closes the window now, without asking the page again.
void close_window(GtkWindow* window);

// Ends the close the page was told about without closing: the grace period stops.
void keep_window_open(GtkWindow* window);

}  // namespace vespolin::host
