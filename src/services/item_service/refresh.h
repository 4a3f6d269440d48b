// Refresh from disk: bringing the catalogue in line with item files that other
// programs changed in place.
//
// An item counts as changed when its file exists and its byte size or its
// modification time in whole seconds differs from what the catalogue holds, or
// its name does: a rename renames the file before it writes the row, so one cut
// short in between (a crash) leaves the file under its new name, which the
// lookup finds (see item_folder.h). A changed item gets its new size, content
// hash and modification time, and the file's name as its file name and, without
// the extension, as its display name, as the rename would have set them, also in
// its full-text row, so that whoever goes by the row finds the file too; a note or a
// file of an editable text extension also its new excerpt and full-text body,
// while every other item's excerpt is cleared and its full-text row kept (a
// renamed one's gets the empty body a rename gives it). Nothing else of an item
// changes. A changed picture or PDF has its thumbnail marked as still to be made
// (see item_service/thumbnail.h) before its row is written. Unchanged files cost
// one status read each; only changed files are read.
//
// A refresh of a large library runs a page of rows at a time in three steps, so
// that its caller can hold the library slot for the short ones only: the rows
// are read (read_records, under the slot), their files are tested and the
// changed ones read (find_changes: file work alone, no lock, on every core), and
// the changes are written (take_over, under the slot, a part of the page at a
// time if the caller wishes: part_of), each as its row and its file stand by then.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "error.h"
#include "library/library.h"
#include "model/item.h"
#include "model/thumbnail_job.h"
#include "repository/item_maintenance.h"

namespace vespolin::services::item_service {

// What an item's file holds now, as the catalogue should hold it.
struct FileChange {
  // The row the file was compared with.
  repository::items::FileRecord record;
  int64_t size = 0;
  int64_t modified_at = 0;
  // The name the file has: the row's, unless a rename was cut short.
  std::string file_name;
  std::string content_hash;
  // A text item's whole text (empty when unreadable or not UTF-8); none for other items.
  std::optional<std::string> text;
};

// Up to `limit` of the rows a refresh compares, after the row `after` (0 starts
// at the first), in row order. The caller holds the library slot.
Result<repository::items::FileRecordPage> read_records(library::Library& library, int64_t after, int64_t limit);

// Tests the files of `records` in the library folder `root`, on every core, and
// reads the changed ones; returns their changes in record order. An item whose
// file is missing, is not a regular file or cannot be read is passed over, and so
// is one whose hashing `stop` ends (it is asked between two reads of a file), so
// that its row stays as it was and a later refresh takes the change over.
// Touches neither the database nor a lock.
std::vector<FileChange> find_changes(
    const std::filesystem::path& root, std::span<const repository::items::FileRecord> records,
    const std::function<bool()>& stop = [] { return false; });

// The records `first` up to `end` (not included) of `page` as a page of their
// own, as read_records would have given them when it read `page`: a page's
// changes can be taken over a part at a time.
repository::items::FileRecordPage part_of(const repository::items::FileRecordPage& page, size_t first, size_t end);

// Writes what changed among the items of `page` (as read_records or part_of gave
// it), given the `changes` find_changes found on it or on the page it is part
// of, and returns those items as they now stand, in row order. The page's rows
// are read again first when anything was
// written since: a row that moved on (a command renamed, trashed, restored or
// refreshed the item) is compared with its file again now, and so is a file
// that changed again since it was read;
// an item that is gone, or whose file now matches its row, is passed over. Each
// item is written in a transaction of its own; a database failure, or a mark
// that cannot be made, ends the take-over with that error, and the items written
// before it stay refreshed.
//
// The caller holds the library slot; the Db lock is taken here, never while a
// file is read.
Result<std::vector<model::Item>> take_over(library::Library& library, const repository::items::FileRecordPage& page,
                                           const std::vector<FileChange>& changes);

// Refreshes the items of `ids` (in list order; unknown ids are passed over), or
// every item, trashed ones included, when `ids` is none, holding the library slot
// throughout. Returns the changed items in processing order; a database failure,
// or a mark that cannot be made, ends the refresh with that error, and so does
// the library's folder moved or renamed meanwhile (Library::check_in_place),
// before anything read since is written; the items written before stay refreshed.
Result<std::vector<model::Item>> refresh_from_disk(library::Library& library,
                                                   const std::optional<std::vector<std::string>>& ids);

// The job that remakes the thumbnail of a refreshed item: for an image or a
// stored extension of exactly "pdf", from the item's file under files/ or, when
// trashed, trash/ (as the job finds it when it runs). None for any other item.
std::optional<model::ThumbnailJob> refresh_thumbnail_job(const library::Library& library, const model::Item& item);

// refresh_thumbnail_job over `items`, in their order.
std::vector<model::ThumbnailJob> refresh_thumbnail_jobs(const library::Library& library,
                                                        const std::vector<model::Item>& items);

}  // namespace vespolin::services::item_service
