#include "app/context.h"

#include "host/page_assets.h"

namespace vespolin::app {

host::AppContext generate_context() {
  host::AppContext context;
  context.product_name = "Vespolin";
  context.version = "0.1.0";
  context.window = {
      .label = "main", .title = "Vespolin", .width = 1200, .height = 800, .min_width = 800, .min_height = 560};
  context.content_security_policy = host::kContentSecurityPolicy;
  context.page_files = host::page_files();
  context.icon_files = host::icon_files();
  // The page may listen for events, use the message and file dialogs, open web,
  // mail and telephone links, reveal files, name a chosen desktop entry, toggle the
  // maximised window and close it once it has saved what it holds, or keep it open.
  context.granted_operations = {"event:listen",  "dialog:message",  "dialog:ask",
                                "dialog:open",   "dialog:save",     "opener:open_url",
                                "opener:reveal", "opener:app_name", "window:toggle_maximize",
                                "window:close",  "window:keep_open"};
  return context;
}

}  // namespace vespolin::app
