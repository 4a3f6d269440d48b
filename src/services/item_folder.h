// Where an item's file lies. A live item's folder is files/<id> and a trashed
// one's trash/<id>, but the row changes before the folder moves (see
// item_service/trash.h): when a move into or out of the trash failed, the file
// is still in the other place. Every lookup of an item's file goes through here,
// so the file is found where it really is. Only the library's folder is needed,
// so the lookup may run without holding the library.
#pragma once

#include <filesystem>
#include <string_view>

#include "error.h"

namespace vespolin::services::item_folder {

// The item's file in the folder its trashed flag names, or in the other one when
// only that one holds it; whether the file exists is not tested further. Fails for
// an id or a file name that is no plain path component.
Result<std::filesystem::path> find_file(const std::filesystem::path& library_root, std::string_view id, bool trashed,
                                        std::string_view file_name);

// The folder that find_file() finds the file in.
Result<std::filesystem::path> find(const std::filesystem::path& library_root, std::string_view id, bool trashed,
                                   std::string_view file_name);

}  // namespace vespolin::services::item_folder
