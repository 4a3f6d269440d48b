#include "commands/thumbnail_jobs.h"

#include "error.h"
#include "platform/log.h"
#include "thumbnail/generator.h"

namespace vespolin::commands {

void run_thumbnail_jobs(platform::EventSink& events, const std::vector<ThumbnailJob>& jobs, ThumbnailLog log) {
  for (const ThumbnailJob& job : jobs) {
    if (auto made = thumbnail::generate(job.source, job.thumbnail); !made) {
      platform::log_info(log.target, format_message(log.message, {job.item_id, made.error().display()}));
      continue;
    }
    json::Value payload = json::Value::object();
    payload["itemId"] = job.item_id;
    events.emit("thumbnail:ready", payload);
  }
}

void spawn_thumbnail_jobs(platform::BlockingPool& pool, platform::EventSink& events, std::vector<ThumbnailJob> jobs,
                          ThumbnailLog log) {
  if (jobs.empty()) return;
  pool.spawn([&events, jobs = std::move(jobs), log] { run_thumbnail_jobs(events, jobs, log); });
}

}  // namespace vespolin::commands
