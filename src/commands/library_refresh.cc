#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "commands/library.h"
#include "commands/thumbnail_jobs.h"
#include "platform/log.h"
#include "platform/low_priority.h"
#include "services/item_service/refresh.h"
#include "services/item_service/thumbnail.h"

namespace vespolin::commands::library {
namespace {

using vespolin::library::Library;

constexpr std::string_view kLogTarget = "commands::library";
// Rows read per hold of the library slot: a command waits for at most one such read.
constexpr int64_t kRowsPerRead = 2'000;

// Runs `work` on the open library while holding the slot, if it is still the
// library at `root` (closed and opened again counts as the same) and its folder
// is still there; none otherwise.
template <class F>
auto while_open(AppState& state, const std::filesystem::path& root, F work)
    -> std::optional<std::invoke_result_t<F, Library&>> {
  std::lock_guard lock(state.library.mutex);
  if (!state.library.value || state.library.value->root() != root || !state.library.value->check_in_place()) {
    return std::nullopt;
  }
  return work(*state.library.value);
}

void log_failure(const AppError& error) {
  platform::log_warn(kLogTarget, format_message("実体変更の反映に失敗: {}", {error.display()}));
}

// The jobs of the refreshed items, then those of the outdated thumbnails that
// none of them remakes already.
std::vector<model::ThumbnailJob> with_outdated(std::vector<model::ThumbnailJob> jobs,
                                               std::vector<model::ThumbnailJob> outdated) {
  std::unordered_set<std::string> queued;
  for (const model::ThumbnailJob& job : jobs) queued.insert(job.item_id);
  for (model::ThumbnailJob& job : outdated) {
    if (!queued.contains(job.item_id)) jobs.push_back(std::move(job));
  }
  return jobs;
}

// Takes over the files changed while the library was closed. The slot is held
// only to read the rows, a page at a time, and to take over what changed on the
// page; the files are tested in between without it, at the lowest processor
// priority, so commands keep running meanwhile, and what they change of the
// page's items is taken into account. The refresh ends quietly when another
// library (or none) is open. The page hears of it once, with the number of
// changed items, after they were all written and while the slot is held, so the
// reload it triggers sees them all; the thumbnails are remade after the slot is
// released: those of the changed pictures, then those older than their file,
// which a refresh cut short left behind.
void refresh_from_disk_task(AppState& state, platform::EventSink& events, platform::BlockingPool& pool) {
  std::filesystem::path root;
  {
    std::lock_guard lock(state.library.mutex);
    if (!state.library.value) return;
    root = state.library.value->root();
  }
  std::vector<model::Item> refreshed;
  std::vector<model::ThumbnailJob> outdated;
  for (int64_t after = 0;;) {
    auto page = while_open(state, root, [&](Library& library) {
      return services::item_service::read_records(library, after, kRowsPerRead);
    });
    if (!page) return;
    if (!*page) return log_failure(page->error());
    if ((*page)->records.empty()) break;
    after = (*page)->last_row;
    std::vector<services::item_service::FileChange> changes;
    platform::run_at_lowest_priority([&] {
      changes = services::item_service::find_changes(root, (*page)->records);
      std::ranges::move(services::item_service::outdated_thumbnail_jobs(root, (*page)->records),
                        std::back_inserter(outdated));
    });
    auto taken = while_open(
        state, root, [&](Library& library) { return services::item_service::take_over(library, **page, changes); });
    if (!taken) return;
    if (!*taken) return log_failure(taken->error());
    refreshed.insert(refreshed.end(), std::make_move_iterator((*taken)->begin()),
                     std::make_move_iterator((*taken)->end()));
  }
  if (refreshed.empty() && outdated.empty()) return;
  auto jobs = while_open(state, root, [&](Library& library) {
    if (!refreshed.empty()) events.emit("items:refreshed", json::Value(refreshed.size()));
    return services::item_service::refresh_thumbnail_jobs(library, refreshed);
  });
  if (!jobs) return;
  spawn_thumbnail_jobs(state, pool, events, with_outdated(std::move(*jobs), std::move(outdated)),
                       {kThumbnailRegenerationSkipped, kLogTarget});
}

}  // namespace

void spawn_refresh_from_disk(Context& context) {
  context.pool.spawn([&state = context.state, &events = context.events, &pool = context.pool] {
    refresh_from_disk_task(state, events, pool);
  });
}

}  // namespace vespolin::commands::library
