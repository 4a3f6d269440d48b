// The application context: the constants the desktop program is built with.
#pragma once

#include "host/app_context.h"

namespace vespolin::app {

// Builds the context from constants and the embedded files; reads nothing from disk.
host::AppContext generate_context();

}  // namespace vespolin::app
