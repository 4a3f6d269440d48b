// Where an item's file lies. A live item's folder is files/<id> and a trashed
// one's trash/<id>, but the row changes before the folder moves (see
// item_service/trash.h): when a move into or out of the trash failed, the file
// is still in the other place. A rename goes the other way, file first, row
// after (see item_service/rename.h): when the program died in between, the file
// already has its new name while the row still gives the old one. Every lookup
// of an item's file goes through here, so the file is found where it really is
// and under the name it really has. Only the library's folder is needed, so the
// lookup may run without holding the library.
//
// An item folder may hold files that are not the item's: a file manager's
// ".DS_Store", a note the user put beside a picture. A file under another name
// than the row's is taken for the item's only when it can be the item's own
// file renamed, which keeps its extension and its size; anything else is never
// written, renamed or deleted as the item's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "error.h"
#include "model/item.h"
#include "repository/item_maintenance.h"

namespace vespolin::services::item_folder {

// An item's file as its row records it. The views must outlive the lookup.
struct RecordedFile {
  std::string_view id;
  bool trashed = false;
  std::string_view file_name;
  std::string_view ext;  // the stored extension: lower case, empty for none
  int64_t size = 0;
};

// The recorded file of an item's row.
RecordedFile recorded_file(const model::Item& item);
RecordedFile recorded_file(const repository::items::FileRecord& record);

// The item's file in the folder its trashed flag names, or in the other one when
// only that one holds it. When neither holds a file of that name, the one file
// of the item's folder that can be the item's own under another name: a regular
// file (not a link), not hidden (so no temporary file of an interrupted save),
// with the recorded extension (any, when none is recorded) and the recorded
// size, looked for in the same order. When there is none, or more than one, the
// path the trashed flag names. Whether the file exists is not tested further.
// Fails for an id or a file name that is no plain path component.
Result<std::filesystem::path> find_file(const std::filesystem::path& library_root, const RecordedFile& recorded);

}  // namespace vespolin::services::item_folder
