// The part of a file import that reads files without touching a library: the
// source's type, names and times, and the content facts (size, content hash,
// image facts) of the copy the import stores.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "model/item.h"

namespace vespolin::services::import_source {

// What a source file and its stored copy tell about the item it would become.
struct ExaminedSource {
  // file_name, display_name, ext, kind by examine; size, and width, height,
  // latitude and longitude for images, by read_content. Id, excerpt and times
  // are the import's to set.
  model::Item item;
  std::string content_hash;         // BLAKE3, 64 lower-case hex digits
  std::optional<int64_t> modified;  // whole seconds; none when unknown or before 1970
  std::optional<int64_t> born;      // the same, for the birth time
  std::optional<int64_t> taken_at;  // an image's EXIF capture time, when after 1970
};

// The kind an item of the lower-case extension `ext` gets.
model::ItemKind kind_for_extension(std::string_view ext);

// Examines the file at `source` (symbolic links followed): type, times, names.
// Errors:
//   InvalidInput "パスに NUL 文字が含まれています"             text::path_names::check_no_nul
//   Io                                                         unreadable metadata
//   InvalidInput "フォルダの取り込みは未対応です"              a folder
//   InvalidInput "通常のファイル以外の取り込みは未対応です"    a FIFO, socket or device
//   InvalidInput "ファイル名を取得できません"                  no file name ("/", "..")
Result<ExaminedSource> examine(const std::filesystem::path& source);

// Reads size, content hash and, for images, the image facts of `file`, the
// copy the import stores. Io when it cannot be read.
Result<void> read_content(const std::filesystem::path& file, ExaminedSource& examined);

}  // namespace vespolin::services::import_source
