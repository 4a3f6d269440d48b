/*
 * Builds one item folder for the importer's tests. metadata.json is written first, so a file of
 * that name in the list would be written over it.
 */
#include "support/eagle_library.h"

#include "support/temp_dir.h"

namespace vespolin::test_support {

std::filesystem::path write_eagle_item(const std::filesystem::path& eagle_root, std::string_view folder,
                                       std::string_view metadata, const std::vector<NamedFile>& files) {
  std::filesystem::path item_folder = eagle_root / "images" / folder;
  write_file(item_folder / "metadata.json", metadata);
  for (const auto& [name, content] : files) write_file(item_folder / name, content);
  return item_folder;
}

}  // namespace vespolin::test_support
