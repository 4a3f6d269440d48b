// Thumbnail jobs: made after a command's main work, never while it waits.
//
// A command that brought items in or changed them builds its job list, starts
// the runner detached on the blocking pool and replies at once. The runner's jobs
// are taken in list order by a few workers of the pool at a time; each written
// thumbnail is announced to the page with `thumbnail:ready` as soon as its file
// is written, and each failure is logged. A job takes no lock of the library,
// so it never waits for a command, and it goes on when its library is closed or
// another one opened: it carries its library's paths (see
// services/item_service/thumbnail.h). A thumbnail finished after its item was
// deleted is dropped, so none outlives its item. A job that never runs, as at
// the program's end, leaves its thumbnail marked as still to be made in the
// library, for its next open.
#pragma once

#include <string_view>
#include <vector>

#include "commands/app_state.h"
#include "model/thumbnail_job.h"
#include "platform/host.h"

namespace vespolin::commands {

// How a runner logs a failed job: its message ("{}" the item id, "{}" the error)
// and the log target of the command that started it.
struct ThumbnailLog {
  std::string_view message;
  std::string_view target;
};

inline constexpr std::string_view kThumbnailSkipped = "サムネイル生成をスキップ ({}): {}";
inline constexpr std::string_view kThumbnailRegenerationSkipped = "サムネイル再生成をスキップ ({}): {}";

// The most jobs of one runner worked at the same time: one per core, so that the
// decodes in memory at once stay bounded by the machine, not by the job list.
size_t thumbnail_workers();

// Starts the jobs detached on `pool` when there is at least one: up to
// thumbnail_workers() at a time, taken in list order. A job whose thumbnail has
// a job waiting to start already (AppState::thumbnails_waiting) is left out: the
// waiting one renders the item's file as it stands when it starts, so a check or
// an open of the library while an import's jobs wait does not make them twice.
// Each worker queues itself again after each job, so other tasks of the pool
// wait for one job at most.
// Sends `thumbnail:ready` {itemId} after each thumbnail written and logs each
// failure at information level; a failure costs only its own job. A dropped
// thumbnail is neither announced nor logged. Once the program ends
// (AppState::exiting), no further job is started: the thumbnails left stay
// marked in their library (see services/item_service/thumbnail.h).
void spawn_thumbnail_jobs(AppState& state, platform::BlockingPool& pool, platform::EventSink& events,
                          std::vector<model::ThumbnailJob> jobs, ThumbnailLog log);

}  // namespace vespolin::commands
