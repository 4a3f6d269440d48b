// Notes and the other text items the internal editor opens: creating a note,
// reading and saving the text of an editable item.
//
// Files are written while the caller holds the open library, outside the
// database lock; the rows are written in transactions before or after the file
// work.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "library/library.h"
#include "model/item.h"

namespace vespolin::services::note_service {

// The largest file the editor opens; a text beyond it would stall the page.
inline constexpr uint64_t kMaxEditableBytes = 16 * 1024 * 1024;

// The item, when the editor may open it: its extension is one of
// EDITABLE_EXTENSIONS (kind and trash state do not matter).
// Errors: AppError::Db; unknown id, or another extension, AppError::InvalidInput.
Result<model::Item> get_editable(library::Library& library, std::string_view id);

// Makes a new, empty Markdown note named after `title` (trimmed; "無題" when blank),
// carrying `tag_ids`. It is made as an import makes its copies (see library.h): in
// an import folder that the transaction recording it renames to files/<id>, its
// id listed on disk before the rename; so nothing stays behind when it fails, nor,
// once the library is opened again, after a crash. Errors: AppError::Io for the
// folder, the file or the list, AppError::Db for the rows (an unknown tag id among
// them).
Result<model::Item> create(library::Library& library, std::string_view title, const std::vector<std::string>& tag_ids);

// The whole text of an editable item's file, trashed or not.
// Errors: AppError::InvalidInput for a file that is not UTF-8 or too large for
// the editor, AppError::Io when it cannot be read.
Result<std::string> read(library::Library& library, std::string_view id);

// Replaces the text of a live editable item's file with `content`, then brings its
// size, hash, excerpt, modification time and full-text row up to date. The file
// holds either its old or its new text at every moment. A trashed item is refused
// (AppError::InvalidInput). A failed file write leaves the old text and the row as
// they were. Meanwhile the row gives a size no file has: when the transaction
// fails, or the process dies, after the file was replaced, the file keeps the new
// text and the next refresh (after opening, or the check's) brings the row to it.
Result<void> write(library::Library& library, std::string_view id, std::string_view content);

}  // namespace vespolin::services::note_service
