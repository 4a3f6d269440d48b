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
//
// The thumbnails still to be made are kept in the library, so that one whose
// job never ran (the program ended or was killed first, or the library's folder
// was moved meanwhile) is made by the next open of the library, wherever it then
// lies. Each is marked by an empty file thumbs/.pending/<id>, put there before
// the row of its new or changed picture is written, so that no crash can leave
// that picture without its mark, and taken off once a job has made the
// thumbnail or found that the picture cannot be made into one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "library/library.h"
#include "model/item.h"
#include "model/thumbnail_job.h"

namespace vespolin::services::item_service {

// Whether an item of `kind` with the stored extension `ext` has a thumbnail:
// pictures, and PDFs (extension exactly "pdf").
bool has_thumbnail(model::ItemKind kind, std::string_view ext);

// The thumbnail, as a WebP file's bytes, of the job's item file where it lies
// now: moved to the trash or out of it, or renamed, since the job was made.
// Errors: those of thumbnail::render, for a file that is gone too.
Result<std::vector<uint8_t>> render_thumbnail(const model::ThumbnailJob& job);

// Writes `webp` as the job's thumbnail (see thumbnail::write_thumbnail_file),
// then removes it again if the item's file is gone by then: false when so.
// Errors: AppError::Io when the file cannot be written, for one because the
// library folder is gone.
Result<bool> write_thumbnail(const model::ThumbnailJob& job, std::span<const uint8_t> webp);

// Renders and writes the job's thumbnail, then takes its mark off: also when the
// picture cannot be rendered, which another try would not change, but not when
// the thumbnail cannot be written. False when the thumbnail was dropped, its
// item deleted. Errors: those of render_thumbnail and write_thumbnail.
Result<bool> make_thumbnail(const model::ThumbnailJob& job);

// Marks the thumbnail of item `id` of the library folder `root` as still to be
// made, making thumbs/ and its folder of marks when missing, but none above.
// AppError::Io when the mark cannot be made.
Result<void> mark_pending(const std::filesystem::path& root, std::string_view id);

// The jobs of the thumbnails marked in the open library, in the order of
// pending_ids, for the items as their rows stand now; the marks of items that
// are gone, or have no thumbnail, are taken off. Reads no item file. The caller
// holds the library slot.
Result<std::vector<model::ThumbnailJob>> pending_thumbnail_jobs(library::Library& library);

// The ids of the items marked in the library folder `root`, in byte order (for
// new items, the order they were made in); none when the marks cannot be listed.
std::vector<std::string> pending_ids(const std::filesystem::path& root);

}  // namespace vespolin::services::item_service
