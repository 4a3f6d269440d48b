// The command channel on WebKit: the page's calls arrive through a script
// message handler with reply, are handed to the dispatcher, and are answered
// with an envelope (see envelope.h) on the main thread. Events reach the page
// by calling the bridge's delivery function with the payload as a JSON text
// argument. The bridge script itself is injected here.
#pragma once

#include <webkit2/webkit2.h>

#include "host/channel_dispatch.h"
#include "host/event_hub.h"

namespace vespolin::host {

// Injects the bridge into the pages of `view` and routes their calls to
// `dispatcher`, which must outlive the view.
void install_channel(WebKitWebView* view, ChannelDispatcher& dispatcher);

// Delivers `events` into `view` and makes a new document start with no listeners.
void connect_events(WebKitWebView* view, EventHub& events);

}  // namespace vespolin::host
