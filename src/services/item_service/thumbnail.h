// Making an item's thumbnail while commands go on.
//
// A thumbnail job runs after its command has replied, without any lock of the
// library, and maybe after its library was closed: it takes the item's file
// where it lies by then and writes the thumbnail into the library's thumbs
// folder, open or not. Deleting an item removes its files first, then its
// thumbnail; so a job looks again, after writing, whether the item's file is
// still there, and removes the thumbnail when it is not. Either the deletion's
// removal of the thumbnail comes after the write, or the job sees the files
// gone: no thumbnail outlives its item.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "error.h"
#include "model/thumbnail_job.h"
#include "repository/item_maintenance.h"

namespace vespolin::services::item_service {

// The thumbnail, as a WebP file's bytes, of the job's item file where it lies
// now: moved to the trash or out of it, or renamed, since the job was made.
// Errors: those of thumbnail::render, for a file that is gone too.
Result<std::vector<uint8_t>> render_thumbnail(const model::ThumbnailJob& job);

// Writes `webp` as the job's thumbnail (see thumbnail::write_thumbnail_file),
// then removes it again if the item's file is gone by then: false when so.
// Errors: AppError::Io when the file cannot be written, for one because the
// library folder is gone.
Result<bool> write_thumbnail(const model::ThumbnailJob& job, std::span<const uint8_t> webp);

// How an item's thumbnail stands to its file, by their modification times. One
// older than the file was made before the file last changed: a job that would
// have made it again was cut short, by a switch of library or the program's end.
enum class ThumbnailAge {
  Missing,  // no regular file at the thumbnail's path
  Older,    // older than the item's file
  Current,  // the rest, a thumbnail whose item file cannot be read included
};
ThumbnailAge thumbnail_age(const std::filesystem::path& thumbnail, const std::filesystem::path& item_file);

// The jobs that remake the thumbnails older than their file among the pictures
// and PDFs (kind image or stored extension exactly "pdf") of `records`, trashed
// ones included, in record order. A missing thumbnail is left for the integrity
// check: a library another program filled has none, and this reads no item
// file. Tests the files of the library folder `root` on every core, and touches
// neither the database nor a lock.
std::vector<model::ThumbnailJob> outdated_thumbnail_jobs(const std::filesystem::path& root,
                                                         std::span<const repository::items::FileRecord> records);

}  // namespace vespolin::services::item_service
