#include "services/item_folder.h"

#include <system_error>

#include "library/library.h"

namespace vespolin::services::item_folder {
namespace {

// True when something, even a dangling link, has that name.
bool holds_entry(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

Result<std::filesystem::path> find_file(const std::filesystem::path& library_root, std::string_view id, bool trashed,
                                        std::string_view file_name) {
  VESPOLIN_TRY_ASSIGN(expected, library::item_file(library_root, id, trashed, file_name));
  if (holds_entry(expected)) return expected;
  VESPOLIN_TRY_ASSIGN(other, library::item_file(library_root, id, !trashed, file_name));
  return holds_entry(other) ? other : expected;
}

Result<std::filesystem::path> find(const std::filesystem::path& library_root, std::string_view id, bool trashed,
                                   std::string_view file_name) {
  VESPOLIN_TRY_ASSIGN(file, find_file(library_root, id, trashed, file_name));
  return file.parent_path();
}

}  // namespace vespolin::services::item_folder
