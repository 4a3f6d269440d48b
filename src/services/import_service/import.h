// File import: the one routine through which files from disk, downloads and
// pasted images become items of the open library.
//
// Each source is copied, never moved: the item gets a folder files/<id>/ with a
// copy under the source's own name (made first in an import folder, see
// staging.h), and its row, full-text row and tags are written under a
// savepoint of its own in a transaction that a few files share. Size, hash and
// text are those of the stored copy. A source that cannot be taken is listed
// with its reason and the next one is tried; nothing of it is left in the
// library. An item is listed as imported only once its transaction committed. A file whose content equals that of an
// item outside the trash (earlier files of the same call included) is not taken again.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "error.h"
#include "library/library.h"
#include "model/import.h"
#include "model/item.h"
#include "model/thumbnail_job.h"

namespace vespolin::services::import_service {

// Files recorded in one transaction share its commit and the writing of the
// indexes it changed, the costly part of recording a small file; each has a
// savepoint of its own, so that a failing file takes back only its own rows.
inline constexpr size_t kFilesPerTransaction = 256;

// Imports each of `sources` in order and gives every new item the tags
// `tag_ids`. Never fails as a whole: each source becomes an item or a
// SkippedFile whose reason is the display text of the error that kept it out,
// one of those of import_staging::stage, then
//   Library (Library::check_in_place)                      the library's folder was moved
//                                                          or renamed: this source and
//                                                          every later one are skipped
//   Library "同じ内容のファイルが既にあります (id: {})"    a live item has this content
//   Io                                                     the import folder, the copy,
//                                                          the batch's list of ids, the
//                                                          mark of its thumbnail or
//                                                          the move to files/<id>/ fails
//   Db                                                     the duplicate test or the
//                                                          record fails (unknown tag ids),
//                                                          or the shared commit fails
// A duplicate's SkippedFile carries the live item's id in `duplicate_of`. The
// thumbnail of each new picture and PDF is marked as still to be made (see
// item_service/thumbnail.h) before its row is written: the caller's job, or
// the library's next open, makes it. The caller holds the library slot; the
// database lock is held for each shared transaction. The sources are copied and
// read ahead of the one being recorded, on threads of the call's own.
model::ImportResult import_files(library::Library& library, const std::vector<std::filesystem::path>& sources,
                                 const std::vector<std::string>& tag_ids, model::ImportOptions options);

// What became of one source of an import: its new item, or why it was skipped.
using FileOutcome = std::variant<model::Item, model::SkippedFile>;

// import_files with tags of their own for each source (the item of `sources[i]`
// gets `tag_ids[i]`; both lists have one length), giving the outcome of each
// source in their order. No thumbnail is marked: an importer that fills a
// library for the program leaves the thumbnails to its integrity check, so that
// opening the library reads none of its files.
std::vector<FileOutcome> import_tagged_files(library::Library& library,
                                             const std::vector<std::filesystem::path>& sources,
                                             const std::vector<std::vector<std::string>>& tag_ids,
                                             model::ImportOptions options);

// The id of the live item (outside the trash) whose content has the hash
// `content_hash`: the item that an import of a file of that content duplicates.
// None when there is no such item; a database failure is returned as it is.
Result<std::optional<std::string>> find_duplicate(library::Library& library, std::string_view content_hash);

// The thumbnail job of a newly imported item: images and PDFs (ext exactly
// "pdf") get one, other items none.
std::optional<model::ThumbnailJob> import_thumbnail_job(const library::Library& library, const model::Item& item);

}  // namespace vespolin::services::import_service
