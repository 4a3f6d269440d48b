// The integrity check of a library: compares the catalogue with the library
// folder and repairs what needs no decision of the user.
//
// One run takes over item files changed on disk (the refresh from disk), lists
// the items whose file is gone and the folders under files/ and trash/ that
// belong to no item, makes the thumbnail jobs of live pictures and PDFs that were
// changed or have no thumbnail, or one marked as still to be made, and rebuilds the
// whole full-text index from the item files. It removes only the leftovers of
// interrupted imports (see library.h), which never held an item, and finishes
// the deletions the user asked for that were cut short (see
// item_service/deletion_list.h): missing items stay in the catalogue and stray
// folders on disk, for the user to decide about.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "error.h"
#include "json/json.h"
#include "library/library.h"
#include "model/item.h"
#include "model/thumbnail_job.h"

namespace vespolin::services::library_service {

// An item whose file is not a regular file.
struct MissingItem {
  std::string id;
  std::string display_name;

  bool operator==(const MissingItem&) const = default;
};

struct CheckReport {
  std::vector<MissingItem> missing;      // in the order of the item scan
  std::vector<std::string> orphan_dirs;  // full paths, sorted byte-wise
  uint64_t thumbs_queued = 0;
  uint64_t fts_rebuilt = 0;  // every item, trashed ones included
  uint64_t refreshed = 0;
};

// {"missing": [{"id", "displayName"}...], "orphanDirs", "thumbsQueued", "ftsRebuilt", "refreshed"}.
json::Value to_json(const CheckReport& report);

struct CheckResult {
  CheckReport report;
  // The jobs of the refreshed items, then those of live items without a
  // thumbnail file or with one marked as still to be made, in scan order; no
  // item twice. report.thumbs_queued counts them.
  std::vector<model::ThumbnailJob> jobs;
};

// Runs the check on the open library (the caller holds the library slot). The
// first step that fails ends it with its error: a failed refresh keeps the
// items it took over before; a failed rebuild leaves the previous index. The
// library's folder moved or renamed while it was read fails the check with the
// error of Library::check_in_place before anything read since is written.
// Unreadable folders, entries and files are not errors: they add no orphan, make
// an item missing, or give an empty full-text body.
Result<CheckResult> check(library::Library& library);

// The job of an item the check's refresh changed: the refresh's job for live
// items, none for trashed ones.
std::optional<model::ThumbnailJob> check_thumbnail_job(const library::Library& library, const model::Item& item);

}  // namespace vespolin::services::library_service
