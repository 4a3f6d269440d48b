// Where an item's file lies. A live item's folder is files/<id> and a trashed
// one's trash/<id>, but the row changes before the folder moves (see
// item_service/trash.h): when a move into or out of the trash failed, the file
// is still in the other place. A rename goes the other way, file first, row
// after (see item_service/rename.h): when the program died in between, the file
// already has its new name while the row still gives the old one. Every lookup
// of an item's file goes through here, so the file is found where it really is
// and under the name it really has. Only the library's folder is needed, so the
// lookup may run without holding the library.
#pragma once

#include <filesystem>
#include <string_view>

#include "error.h"

namespace vespolin::services::item_folder {

// The item's file in the folder its trashed flag names, or in the other one when
// only that one holds it. When neither holds a file of that name, the one file
// the item's folder holds under another name (temporary files of an interrupted
// save not counted), looked for in the same order; when there is none, or more
// than one, the path the trashed flag names. Whether the file exists is not
// tested further. Fails for an id or a file name that is no plain path component.
Result<std::filesystem::path> find_file(const std::filesystem::path& library_root, std::string_view id, bool trashed,
                                        std::string_view file_name);

}  // namespace vespolin::services::item_folder
