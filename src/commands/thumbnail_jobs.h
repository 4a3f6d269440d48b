// Thumbnail jobs: made after a command's main work, never while it waits.
//
// A command that brought items in or changed them builds its job list, starts
// the runner detached on the blocking pool and replies at once. The runner works
// through the list in order, announces each written thumbnail to the page with
// `thumbnail:ready` and logs each failure; it takes no lock of the library, since
// every path it needs is in the jobs.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"

namespace vespolin::commands {

// One pending thumbnail.
struct ThumbnailJob {
  std::string item_id;
  std::filesystem::path source;     // the item's file
  std::filesystem::path thumbnail;  // <library root>/thumbs/<id>.webp

  bool operator==(const ThumbnailJob&) const = default;
};

// How a runner logs a failed job: its message ("{}" the item id, "{}" the error)
// and the log target of the command that started it.
struct ThumbnailLog {
  std::string_view message;
  std::string_view target;
};

inline constexpr std::string_view kThumbnailSkipped = "サムネイル生成をスキップ ({}): {}";
inline constexpr std::string_view kThumbnailRegenerationSkipped = "サムネイル再生成をスキップ ({}): {}";

// Makes each thumbnail in order, sending `thumbnail:ready` {itemId} after each one
// written and logging each failure at information level; never stops early.
void run_thumbnail_jobs(platform::EventSink& events, const std::vector<ThumbnailJob>& jobs, ThumbnailLog log);

// Starts run_thumbnail_jobs detached on `pool` when there is at least one job.
void spawn_thumbnail_jobs(platform::BlockingPool& pool, platform::EventSink& events, std::vector<ThumbnailJob> jobs,
                          ThumbnailLog log);

}  // namespace vespolin::commands
