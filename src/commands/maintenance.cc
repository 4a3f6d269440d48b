/*
 * Works on the open library inside with_library and queues thumbnails only after that call has
 * returned. Thumbnail jobs are carried out of the borrowed library in local values and handed to
 * spawn_thumbnail_jobs; a failure on the way returns early, so nothing is queued.
 */
#include "commands/maintenance.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "commands/thumbnail_jobs.h"
#include "services/item_service/refresh.h"
#include "services/library_service.h"

namespace vespolin::commands {
namespace {

// Takes every id out of the set; they are gone whatever the refresh then does.
std::vector<std::string> drain_opened_externally(AppState& state) {
  // A set, so an item opened several times is refreshed once.
  std::set<std::string> taken;
  {
    // The lock covers just the swap; building the vector happens after it is released.
    std::lock_guard lock(state.opened_externally.mutex);
    taken.swap(state.opened_externally.value);
  }
  return {std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end())};
}

// Replies the number of refreshed items.
Outcome items_refresh_external(Context& context, const Args&) {
  std::vector<std::string> ids = drain_opened_externally(context.state);
  std::vector<model::ThumbnailJob> jobs;
  VESPOLIN_TRY_ASSIGN(count, with_library(context.state, [&](library::Library& library) -> Result<size_t> {
                        VESPOLIN_TRY_ASSIGN(refreshed,
                                            services::item_service::refresh_from_disk(library, std::move(ids)));
                        // Worked out here because it needs the library and the refreshed items,
                        // both at hand only inside this call.
                        jobs = services::item_service::refresh_thumbnail_jobs(library, refreshed);
                        return refreshed.size();
                      }));
  spawn_thumbnail_jobs(context.state, context.pool, context.events, std::move(jobs),
                       {kThumbnailRegenerationSkipped, "commands::items"});
  return json::Value(count);
}

Outcome library_check(Context& context, const Args&) {
  VESPOLIN_TRY_ASSIGN(checked, with_library(context.state, services::library_service::check));
  // Only the jobs are moved out of `checked`; its report stays intact for the reply below.
  spawn_thumbnail_jobs(context.state, context.pool, context.events, std::move(checked.jobs),
                       {kThumbnailRegenerationSkipped, "commands::library"});
  return services::library_service::to_json(checked.report);
}

}  // namespace

void register_maintenance_commands(CommandTable& table) {
  table.add_async("items_refresh_external", "変更の反映に失敗しました: {}", items_refresh_external);
  table.add_async("library_check", "整合性チェックが失敗しました: {}", library_check);
}

}  // namespace vespolin::commands
