// Refresh from disk: bringing the catalogue in line with item files that other
// programs changed in place.
//
// An item counts as changed when its file exists and its byte size or its
// modification time in whole seconds differs from what the catalogue holds. A
// changed item gets its new size, content hash and modification time; a note or
// a file of an editable text extension also its new excerpt and full-text body,
// while every other item's excerpt is cleared and its full-text row kept. Nothing
// else of an item changes. Unchanged files cost one status read each; only
// changed files are read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "error.h"
#include "library/library.h"
#include "model/item.h"
#include "model/thumbnail_job.h"

namespace vespolin::services::item_service {

// Refreshes the items of `ids` (in list order; unknown ids are passed over), or
// every item, trashed ones included, when `ids` is none. Returns the changed
// items in processing order, carrying their new size, modification time and
// excerpt. An item whose file is missing, is not a regular file or cannot be read
// is passed over without error. Each changed item is written in a transaction of
// its own; a database failure ends the refresh with that error, and the items
// written before it stay refreshed.
//
// The caller holds the library slot; the Db lock is taken here, never while a
// file is read.
Result<std::vector<model::Item>> refresh_from_disk(library::Library& library,
                                                   const std::optional<std::vector<std::string>>& ids);

// The job that remakes the thumbnail of a refreshed item: for an image or a
// stored extension of exactly "pdf", from the item's file under files/ or, when
// trashed, trash/. None for any other item.
std::optional<model::ThumbnailJob> refresh_thumbnail_job(const library::Library& library, const model::Item& item);

// refresh_thumbnail_job over `items`, in their order.
std::vector<model::ThumbnailJob> refresh_thumbnail_jobs(const library::Library& library,
                                                        const std::vector<model::Item>& items);

}  // namespace vespolin::services::item_service
