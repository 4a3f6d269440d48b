// Eagle library folders for the importer's tests: <root>/images/<id>.info with a
// metadata.json and the item's files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vespolin::test_support {

// A file of an item folder: its name and content.
using NamedFile = std::pair<std::string, std::string>;

// Writes <eagle_root>/images/<folder>/metadata.json with `metadata` and the
// files beside it, creating the folders. Returns the item folder.
std::filesystem::path write_eagle_item(const std::filesystem::path& eagle_root, std::string_view folder,
                                       std::string_view metadata, const std::vector<NamedFile>& files = {});

}  // namespace vespolin::test_support
