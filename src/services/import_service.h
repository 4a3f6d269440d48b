// File import: the one routine through which files from disk, downloads and
// pasted images become items of the open library.
//
// Each source is copied, never moved: the item gets a folder files/<id>/ with a
// copy under the source's own name, and its row, full-text row and tags are
// written in one transaction of its own. A source that cannot be taken is
// listed with its reason and the next one is tried; nothing of it is left in
// the library. A file whose content equals that of an item outside the trash
// (earlier files of the same call included) is not taken again.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/thumbnail_jobs.h"
#include "error.h"
#include "library/library.h"
#include "model/import.h"
#include "model/item.h"

namespace vespolin::services::import_service {

// The most bytes of a text file read for its excerpt and full-text body: the
// text of a longer file (a huge log) is its first 32 MiB, cut before a
// character that does not fit whole.
inline constexpr size_t kMaxTextBytes = size_t{32} << 20;

// The kind an item of the lower-case extension `ext` gets.
model::ItemKind kind_for_extension(std::string_view ext);

// Imports each of `sources` in order (see import_one) and gives every new item
// the tags `tag_ids`. Never fails as a whole. The caller holds the library slot;
// the database lock is taken per file.
model::ImportResult import_files(library::Library& library, const std::vector<std::filesystem::path>& sources,
                                 const std::vector<std::string>& tag_ids, model::ImportOptions options);

// Imports one source: the new item, or the error that keeps the file out:
//   InvalidInput "パスに NUL 文字が含まれています"         a path the system cannot name
//   Io                                                     unreadable metadata or content,
//                                                          the item folder or the copy fails
//   InvalidInput "フォルダの取り込みは未対応です"          a folder
//   InvalidInput "通常のファイル以外の取り込みは未対応です"  a FIFO, socket or device
//   InvalidInput "ファイル名を取得できません"              no file name ("/", "..")
//   Library "同じ内容のファイルが既にあります (id: {})"    a live item has this content
//   Db                                                     the duplicate test or the
//                                                          transaction fails (unknown tag ids)
Result<model::Item> import_one(library::Library& library, const std::filesystem::path& source,
                               const std::vector<std::string>& tag_ids, model::ImportOptions options);

// The thumbnail job of a newly imported item: images and PDFs (ext exactly
// "pdf") get one, other items none.
std::optional<commands::ThumbnailJob> import_thumbnail_job(const library::Library& library, const model::Item& item);

}  // namespace vespolin::services::import_service
