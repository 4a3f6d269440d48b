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
#include <span>
#include <vector>

#include "error.h"
#include "model/thumbnail_job.h"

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

}  // namespace vespolin::services::item_service
