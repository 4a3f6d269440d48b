// Hands work to the GTK main thread, where every GTK, WebKit and JavaScriptCore
// call belongs.
#pragma once

#include <functional>

namespace vespolin::host {

// Queues `task` on the default main context. It runs later on the main thread,
// never inside the caller (also when called on the main thread), so a caller
// holding a lock cannot deadlock with it. Safe from any thread.
void post_to_main(std::function<void()> task);

}  // namespace vespolin::host
