// The two URL schemes of the web view: the page scheme serving the embedded
// front end, and the local-file scheme serving files of the allowed folders.
#pragma once

#include <webkit2/webkit2.h>

#include "host/file_scope.h"
#include "host/page_assets.h"

namespace vespolin::host {

// Registers both schemes on `context`. `assets` and `scope` must outlive it.
void register_page_schemes(WebKitWebContext* context, const PageAssets& assets, const FolderScope& scope);

}  // namespace vespolin::host
