// Putting a finished thumbnail in place for its item.
//
// A thumbnail job decodes and encodes without any lock, while commands go on;
// deleting an item removes its thumbnail, so a thumbnail written after that
// deletion would stay behind for nothing. The write therefore checks, while its
// caller holds the library slot, that the item is still there, and the check and
// the write are one step to every deletion (which holds the slot too).
#pragma once

#include <cstdint>
#include <span>

#include "error.h"
#include "library/library.h"
#include "model/thumbnail_job.h"

namespace vespolin::services::item_service {

// Writes `webp` (a whole WebP file) as the job's thumbnail when `library` is the
// library the job was made for and still has its item, trashed or not; false,
// with nothing written, otherwise. The caller holds the library slot.
// Errors: AppError::Db from the lookup; AppError::Io when the file cannot be written.
Result<bool> write_thumbnail(library::Library& library, const model::ThumbnailJob& job, std::span<const uint8_t> webp);

}  // namespace vespolin::services::item_service
