#include "commands/thumbnail_jobs.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "error.h"
#include "platform/log.h"
#include "thumbnail/generator.h"

namespace vespolin::commands {
namespace {

// One runner's list, shared by its workers.
struct ThumbnailRun {
  std::vector<model::ThumbnailJob> jobs;
  ThumbnailLog log;
  std::atomic<size_t> next_job{0};
};

void make_thumbnail(platform::EventSink& events, const model::ThumbnailJob& job, ThumbnailLog log) {
  if (auto made = thumbnail::generate(job.source, job.thumbnail); !made) {
    platform::log_info(log.target, format_message(log.message, {job.item_id, made.error().display()}));
    return;
  }
  json::Value payload = json::Value::object();
  payload["itemId"] = job.item_id;
  events.emit("thumbnail:ready", payload);
}

void work_next_job(platform::BlockingPool& pool, platform::EventSink& events, std::shared_ptr<ThumbnailRun> run) {
  const size_t index = run->next_job.fetch_add(1);
  if (index >= run->jobs.size()) return;
  make_thumbnail(events, run->jobs[index], run->log);
  pool.spawn([&pool, &events, run] { work_next_job(pool, events, run); });
}

}  // namespace

size_t thumbnail_workers() { return std::max(1u, std::thread::hardware_concurrency()); }

void spawn_thumbnail_jobs(platform::BlockingPool& pool, platform::EventSink& events,
                          std::vector<model::ThumbnailJob> jobs, ThumbnailLog log) {
  if (jobs.empty()) return;
  const size_t workers = std::min(jobs.size(), thumbnail_workers());
  auto run = std::make_shared<ThumbnailRun>(std::move(jobs), log);
  for (size_t i = 0; i < workers; ++i) pool.spawn([&pool, &events, run] { work_next_job(pool, events, run); });
}

}  // namespace vespolin::commands
