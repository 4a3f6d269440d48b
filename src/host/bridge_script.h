// The script injected at document start into the page's main frame, before any
// page script runs. It defines window.vespolin (invoke, listen, convertFileSrc)
// and the hidden entry through which the host delivers events.
#pragma once

#include <string_view>

namespace vespolin::host {

extern const std::string_view kBridgeScript;

// The function body the host calls for each event, with the arguments
// `event` (the name) and `payload` (the payload as JSON text).
extern const std::string_view kDeliverEventCall;

}  // namespace vespolin::host
