/*
 * Makes thumbnails on the pool with several workers that draw from one shared list. Jobs whose
 * thumbnail is already waiting are dropped first; each worker task then claims one job, runs it
 * and queues its successor. The list lives until the last task holding it ends.
 */
#include "commands/thumbnail_jobs.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <span>
#include <thread>

#include "error.h"
#include "platform/log.h"
#include "services/item_service/thumbnail.h"

namespace vespolin::commands {
namespace {

// One runner's list, shared by its workers.
struct ThumbnailRun {
  std::vector<model::ThumbnailJob> jobs;
  ThumbnailLog log;
  // May run past the end of the list, as each worker adds one before it checks the bound.
  std::atomic<size_t> next_job{0};
};

void run_job(platform::EventSink& events, const model::ThumbnailJob& job, ThumbnailLog log) {
  Result<bool> written = services::item_service::make_thumbnail(job);
  if (!written) {
    platform::log_info(log.target, format_message(log.message, {job.item_id, written.error().display()}));
    return;
  }
  // False is neither a failure nor a new thumbnail, so the page is not told.
  if (!*written) return;
  json::Value payload = json::Value::object();
  payload["itemId"] = job.item_id;
  events.emit("thumbnail:ready", payload);
}

// Keeps the jobs whose thumbnail has no job waiting yet, and counts them as waiting.
void keep_jobs_not_waiting(AppState& state, std::vector<model::ThumbnailJob>& jobs) {
  std::lock_guard lock(state.thumbnails_waiting.mutex);
  std::erase_if(jobs, [&](const model::ThumbnailJob& job) {
    return !state.thumbnails_waiting.value.insert(job.thumbnail).second;
  });
}

void stop_waiting(AppState& state, std::span<const model::ThumbnailJob> jobs) {
  std::lock_guard lock(state.thumbnails_waiting.mutex);
  for (const model::ThumbnailJob& job : jobs) state.thumbnails_waiting.value.erase(job.thumbnail);
}

void work_next_job(AppState& state, platform::BlockingPool& pool, platform::EventSink& events,
                   std::shared_ptr<ThumbnailRun> run) {
  if (state.exiting) {
    // The jobs left will not start: they wait no more.
    const size_t first_left = std::min(run->next_job.exchange(run->jobs.size()), run->jobs.size());
    stop_waiting(state, std::span(run->jobs).subspan(first_left));
    return;
  }
  const size_t index = run->next_job.fetch_add(1);
  if (index >= run->jobs.size()) return;
  // Released before the work starts, so a change made during it can queue the same thumbnail
  // again.
  stop_waiting(state, std::span(run->jobs).subspan(index, 1));
  run_job(events, run->jobs[index], run->log);
  // A new task per job, not a loop, lets other pool work in between.
  pool.spawn([&state, &pool, &events, run] { work_next_job(state, pool, events, run); });
}

}  // namespace

// hardware_concurrency may return 0, which would start no worker.
size_t thumbnail_workers() { return std::max(1u, std::thread::hardware_concurrency()); }

void spawn_thumbnail_jobs(AppState& state, platform::BlockingPool& pool, platform::EventSink& events,
                          std::vector<model::ThumbnailJob> jobs, ThumbnailLog log) {
  keep_jobs_not_waiting(state, jobs);
  if (jobs.empty()) return;
  // Three jobs on eight threads start three workers.
  const size_t workers = std::min(jobs.size(), thumbnail_workers());
  auto run = std::make_shared<ThumbnailRun>(std::move(jobs), log);
  for (size_t i = 0; i < workers; ++i) {
    pool.spawn([&state, &pool, &events, run] { work_next_job(state, pool, events, run); });
  }
}

}  // namespace vespolin::commands
