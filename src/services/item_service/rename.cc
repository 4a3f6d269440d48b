#include "services/item_service/rename.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "repository/items.h"
#include "services/item_folder.h"
#include "services/item_service/browse.h"
#include "services/item_service/full_text.h"
#include "services/note_service/text_rules.h"
#include "text/text.h"

namespace vespolin::services::item_service {
namespace {

// The stem of `name` with the item's extension, kept within the file-name byte limit.
std::string file_name_for(std::string_view name, const std::string& ext) {
  if (ext.empty()) return note_service::sanitize_file_name(name);
  return note_service::sanitize_file_name(name, 1 + ext.size()) + "." + ext;
}

// Renames without ever replacing: a file already at `to` is an error.
Result<void> rename_exclusively(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return AppError::from_errno(errno, from.native() + " -> " + to.native());
  }
  return {};
}

}  // namespace

Result<model::Item> rename(library::Library& library, std::string_view id, std::string_view name) {
  std::string_view trimmed = text::trim_white_space(name);
  if (trimmed.empty()) return AppError::invalid_input("名前を入力してください");
  VESPOLIN_TRY_ASSIGN(item, require_item(library, id));
  // The file as found: after a rename cut short it already has another name than the row's.
  VESPOLIN_TRY_ASSIGN(old_path, item_folder::find_file(library.root(), item_folder::recorded_file(item)));

  model::Item renamed = item;
  renamed.display_name = std::string(trimmed);
  renamed.file_name = file_name_for(trimmed, item.ext);
  std::filesystem::path new_path = old_path.parent_path() / renamed.file_name;
  bool moved = new_path != old_path;
  if (moved) VESPOLIN_TRY(rename_exclusively(old_path, new_path));

  std::string body = full_text_body(renamed, new_path);
  auto written = library.db().with_tx([&](repository::Connection& connection) -> Result<void> {
    VESPOLIN_TRY(repository::items::set_names(connection, renamed.id, renamed.display_name, renamed.file_name));
    return rewrite_fts(connection, renamed, body);
  });
  if (!written) {
    if (moved) (void)rename_exclusively(new_path, old_path);
    return std::move(written).error();
  }
  return renamed;
}

}  // namespace vespolin::services::item_service
