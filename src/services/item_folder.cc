#include "services/item_folder.h"

#include <sys/stat.h>

#include <optional>
#include <system_error>

#include "library/library.h"
#include "text/lower_case.h"
#include "text/path_names.h"

namespace vespolin::services::item_folder {
namespace {

// True when something, even a dangling link, has that name.
bool holds_entry(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Whether `name` can be the name a rename gave the item's file: a rename keeps
// the extension. A hidden name never is: none is given to an item's file, while
// interrupted saves and file managers leave such files behind.
bool can_be_renamed_to(std::string_view name, const RecordedFile& recorded) {
  if (name.starts_with('.')) return false;
  if (recorded.ext.empty()) return true;
  auto extension = text::path_names::file_extension(name);
  return extension && text::lower_case::to_lower(*extension) == recorded.ext;
}

// Whether the entry `path` is a regular file (not a link) of the recorded size.
bool has_recorded_size(const std::filesystem::path& path, const RecordedFile& recorded) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == recorded.size;
}

// The one file in `folder` that can be the recorded file under another name;
// none when there is none, when there are several (which one is the item's
// cannot be told), or when the folder cannot be listed.
std::optional<std::filesystem::path> renamed_file_in(const std::filesystem::path& folder,
                                                     const RecordedFile& recorded) {
  std::optional<std::filesystem::path> found;
  std::error_code error;
  for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
       entries.increment(error)) {
    const std::filesystem::path& path = entries->path();
    if (!can_be_renamed_to(path.filename().native(), recorded) || !has_recorded_size(path, recorded)) continue;
    if (found) return std::nullopt;
    found = path;
  }
  if (error) return std::nullopt;
  return found;
}

}  // namespace

RecordedFile recorded_file(const model::Item& item) {
  return {item.id, item.trashed_at.has_value(), item.file_name, item.ext, item.size};
}

RecordedFile recorded_file(const repository::items::FileRecord& record) {
  return {record.id, record.trashed, record.file_name, record.ext, record.size};
}

Result<std::filesystem::path> find_file(const std::filesystem::path& library_root, const RecordedFile& recorded) {
  VESPOLIN_TRY_ASSIGN(expected, library::item_file(library_root, recorded.id, recorded.trashed, recorded.file_name));
  if (holds_entry(expected)) return expected;
  VESPOLIN_TRY_ASSIGN(other, library::item_file(library_root, recorded.id, !recorded.trashed, recorded.file_name));
  if (holds_entry(other)) return other;
  for (const std::filesystem::path* named : {&expected, &other}) {
    if (auto renamed = renamed_file_in(named->parent_path(), recorded)) return *renamed;
  }
  return expected;
}

}  // namespace vespolin::services::item_folder
