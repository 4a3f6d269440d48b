/*
 * Picks the file of an item folder in two stages: the name built from the metadata is tried first,
 * and the folder is scanned when that name is incomplete, not a plain file name or not a regular
 * file. Each stage turns its failures into an empty result, so a caller cannot tell an unlistable
 * folder from one without a usable file.
 */
#include "lodestow/item_file.h"

#include <string>
#include <system_error>

#include "library/library.h"
#include "text/text.h"

namespace vespolin::lodestow {
namespace {

namespace fs = std::filesystem;

// Follows symbolic links; false also when the status cannot be read.
bool is_regular_file_at(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

std::optional<fs::path> named_file(const fs::path& item_folder, const EagleItem& item) {
  if (item.name.empty() || item.ext.empty()) return std::nullopt;
  std::string file_name = item.name + "." + item.ext;
  // "/" would leave the folder, NUL would make the system read a shorter name.
  if (!library::check_path_component(file_name)) return std::nullopt;
  fs::path file = item_folder / file_name;
  if (!is_regular_file_at(file)) return std::nullopt;
  return file;
}

bool may_be_item_file(const fs::path& name) {
  std::string text = text::to_valid_utf8(name.native());
  // The dot is part of the match: "cat_thumbnail.png" is passed over, while "cat_thumbnail" stays
  // a candidate.
  return text != "metadata.json" && text.find("_thumbnail.") == std::string::npos;
}

std::optional<fs::path> first_listed_file(const fs::path& item_folder) {
  std::error_code error;
  fs::directory_iterator entries(item_folder, error);
  // The error is tested first, so a failed open or step ends the scan with no file.
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    const fs::path& path = entries->path();
    if (may_be_item_file(path.filename()) && is_regular_file_at(path)) return path;
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> choose_item_file(const fs::path& item_folder, const EagleItem& item) {
  if (auto file = named_file(item_folder, item)) return file;
  return first_listed_file(item_folder);
}

}  // namespace vespolin::lodestow
