#include "services/item_folder.h"

#include <optional>
#include <system_error>

#include "io/files.h"
#include "library/library.h"

namespace vespolin::services::item_folder {
namespace {

// True when something, even a dangling link, has that name.
bool holds_entry(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// The one regular file (not a link) in `folder`, leftovers of interrupted saves
// aside; none when there is none, when there are several (which one is the
// item's cannot be told), or when the folder cannot be listed.
std::optional<std::filesystem::path> only_file_in(const std::filesystem::path& folder) {
  std::optional<std::filesystem::path> found;
  std::error_code error;
  for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
       entries.increment(error)) {
    std::error_code ignored;
    if (!entries->is_regular_file(ignored) || entries->is_symlink(ignored)) continue;
    if (io::is_temporary_name(entries->path().filename().native())) continue;
    if (found) return std::nullopt;
    found = entries->path();
  }
  if (error) return std::nullopt;
  return found;
}

}  // namespace

Result<std::filesystem::path> find_file(const std::filesystem::path& library_root, std::string_view id, bool trashed,
                                        std::string_view file_name) {
  VESPOLIN_TRY_ASSIGN(expected, library::item_file(library_root, id, trashed, file_name));
  if (holds_entry(expected)) return expected;
  VESPOLIN_TRY_ASSIGN(other, library::item_file(library_root, id, !trashed, file_name));
  if (holds_entry(other)) return other;
  for (const std::filesystem::path* named : {&expected, &other}) {
    if (auto renamed = only_file_in(named->parent_path())) return *renamed;
  }
  return expected;
}

}  // namespace vespolin::services::item_folder
