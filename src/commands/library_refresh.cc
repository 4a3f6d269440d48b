#include <vector>

#include "commands/library.h"
#include "commands/thumbnail_jobs.h"
#include "platform/log.h"
#include "services/item_service/refresh.h"

namespace vespolin::commands::library {
namespace {

constexpr std::string_view kLogTarget = "commands::library";

// Takes over the files changed while the library was closed, on whatever library
// is open when the slot is free. The page hears of it once, with the number of
// changed items, while the slot is still held, so the reload it triggers sees
// them all; the thumbnails are remade after the slot is released.
void refresh_from_disk_task(AppState& state, platform::EventSink& events, platform::BlockingPool& pool) {
  std::vector<model::ThumbnailJob> jobs;
  {
    std::lock_guard lock(state.library.mutex);
    if (!state.library.value) return;
    vespolin::library::Library& library = *state.library.value;
    auto refreshed = services::item_service::refresh_from_disk(library, std::nullopt);
    if (!refreshed) {
      std::string failure = refreshed.error().display();
      platform::log_warn(kLogTarget, format_message("実体変更の反映に失敗: {}", {failure}));
      return;
    }
    if (refreshed->empty()) return;
    events.emit("items:refreshed", json::Value(refreshed->size()));
    jobs = services::item_service::refresh_thumbnail_jobs(library, *refreshed);
  }
  spawn_thumbnail_jobs(pool, events, std::move(jobs), {kThumbnailRegenerationSkipped, kLogTarget});
}

}  // namespace

void spawn_refresh_from_disk(Context& context) {
  context.pool.spawn([&state = context.state, &events = context.events, &pool = context.pool] {
    refresh_from_disk_task(state, events, pool);
  });
}

}  // namespace vespolin::commands::library
