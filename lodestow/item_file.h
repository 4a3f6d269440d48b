// Which file of an Eagle item folder is the item.
//
// Eagle keeps the item's file as "<name>.<ext>" beside metadata.json and its own
// thumbnails ("..._thumbnail.png"). The name comes from metadata.json, which is
// outside input: it is used only when it is one plain file name, so no name can
// reach a file outside the item folder.
#pragma once

#include <filesystem>
#include <optional>

#include "lodestow/eagle_item.h"

namespace vespolin::lodestow {

// The item's file inside `item_folder`: "<name>.<ext>" when both are given, it
// is one path component and a regular file (a link to one counts); otherwise the
// first regular file in listing order that is neither metadata.json nor a
// thumbnail (a name containing "_thumbnail."). None when there is no such file or
// the folder cannot be listed.
std::optional<std::filesystem::path> choose_item_file(const std::filesystem::path& item_folder, const EagleItem& item);

}  // namespace vespolin::lodestow
