#include "services/item_service/trash.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "io/files.h"
#include "platform/log.h"
#include "repository/items.h"
#include "services/item_folder.h"
#include "services/item_service/deletion_list.h"

namespace vespolin::services::item_service {
namespace {

using repository::Connection;

constexpr std::string_view kLogTarget = "services::item_service";

// Where a folder move goes and what to log when it fails.
struct FolderMove {
  bool from_trash;
  std::string_view failure_text;  // "{item id}" and "{error text}" placeholders
};

constexpr FolderMove kIntoTrash{false, "ゴミ箱への実体移動に失敗 ({}): {}"};
constexpr FolderMove kOutOfTrash{true, "ゴミ箱からの復元移動に失敗 ({}): {}"};
// "{error text}" placeholder.
constexpr std::string_view kUnlistedDeletion = "完全削除の記録を書けないまま削除します: {}";

// The reason a move failed, or none when it succeeded or there was nothing to move.
std::optional<std::string> try_move_folder(const library::Library& library, const std::string& id,
                                           const FolderMove& move) {
  auto source = library.item_dir(id, move.from_trash);
  auto target = library.item_dir(id, !move.from_trash);
  if (!source) return source.error().display();
  if (!target) return target.error().display();
  std::error_code error;
  // A folder already moved, or never made, is not an error.
  if (!std::filesystem::is_directory(*source, error)) return std::nullopt;
  // A library made by an older program, or repaired by hand, may lack files/ or trash/.
  std::filesystem::create_directories(target->parent_path(), error);
  std::filesystem::rename(*source, *target, error);
  if (error) return error.message();
  return std::nullopt;
}

Result<void> mark_and_move(library::Library& library, const std::vector<std::string>& ids,
                           std::optional<int64_t> trashed_at, const FolderMove& move) {
  VESPOLIN_TRY_ASSIGN(changed, library.db().with_tx([&](Connection& connection) {
    return repository::items::set_trashed(connection, ids, trashed_at);
  }));
  for (const auto& entry : changed) {
    const std::string& id = entry.first;
    if (auto failure = try_move_folder(library, id, move)) {
      platform::log_warn(kLogTarget, format_message(move.failure_text, {id, *failure}));
    }
  }
  return {};
}

Result<std::vector<model::Item>> existing_items(library::Library& library, const std::vector<std::string>& ids) {
  return library.db().with([&](Connection& connection) -> Result<std::vector<model::Item>> {
    std::vector<model::Item> existing;
    for (const auto& id : ids) {
      VESPOLIN_TRY_ASSIGN(item, repository::items::get(connection, id));
      if (item) existing.push_back(std::move(*item));
    }
    return existing;
  });
}

// Removes from an item folder what is the item's: its file `item_file` as the
// lookup found it, an entry of the row's `file_name`, the leftovers of
// interrupted saves and symbolic links (the links themselves, never what they
// point to); then the folder, if that left it empty. Any other file stays, and
// its folder with it: when the lookup could not tell the item's file among
// several, one of them may be it under a new name.
void remove_from_item_folder(const std::filesystem::path& folder, const std::filesystem::path& item_file,
                             std::string_view file_name) {
  std::error_code error;
  if (std::filesystem::is_symlink(folder, error)) {
    std::filesystem::remove(folder, error);
    return;
  }
  std::vector<std::filesystem::path> doomed;
  for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
       entries.increment(error)) {
    const std::filesystem::path& entry = entries->path();
    const std::string name = entry.filename().native();
    std::error_code ignored;
    if (entry == item_file || name == file_name || io::is_temporary_name(name) || entries->is_symlink(ignored)) {
      doomed.push_back(entry);
    }
  }
  for (const std::filesystem::path& entry : doomed) std::filesystem::remove(entry, error);
  std::filesystem::remove(folder, error);  // a folder that is not empty stays
}

// Best effort: whatever cannot be removed stays, and the rows go anyway.
void remove_item_files(const library::Library& library, const model::Item& item) {
  auto file = item_folder::find_file(library.root(), item_folder::recorded_file(item));
  for (bool trashed : {true, false}) {
    auto folder = library.item_dir(item.id, trashed);
    if (folder) remove_from_item_folder(*folder, file ? *file : std::filesystem::path(), item.file_name);
  }
  std::error_code ignored;
  if (auto thumb = library.thumb_path(item.id)) std::filesystem::remove(*thumb, ignored);
}

// Removes the items' files, then, in one transaction, their rows.
Result<void> remove_items(library::Library& library, const std::vector<model::Item>& items) {
  for (const auto& item : items) remove_item_files(library, item);
  return library.db().with_tx([&](Connection& connection) -> Result<void> {
    for (const auto& item : items) VESPOLIN_TRY(repository::items::remove(connection, item.id));
    return {};
  });
}

}  // namespace

Result<void> trash(library::Library& library, const std::vector<std::string>& ids) {
  return mark_and_move(library, ids, library::now_epoch(), kIntoTrash);
}

Result<void> restore(library::Library& library, const std::vector<std::string>& ids) {
  return mark_and_move(library, ids, std::nullopt, kOutOfTrash);
}

Result<void> delete_permanently(library::Library& library, const std::vector<std::string>& ids) {
  VESPOLIN_TRY_ASSIGN(existing, existing_items(library, ids));
  if (existing.empty()) return {};
  std::vector<std::string> existing_ids;
  for (const auto& item : existing) existing_ids.push_back(item.id);
  auto list = write_deletion_list(library, existing_ids);
  // A full disk may have no room for the list: the deletion, which makes room,
  // goes on without it.
  if (!list) platform::log_warn(kLogTarget, format_message(kUnlistedDeletion, {list.error().display()}));
  VESPOLIN_TRY(remove_items(library, existing));
  std::error_code ignored;
  if (list) std::filesystem::remove(*list, ignored);
  return {};
}

void finish_deletions(library::Library& library) {
  for (const std::filesystem::path& list : deletion_lists(library.root())) {
    auto ids = read_deletion_list(list);
    if (!ids) continue;
    auto existing = existing_items(library, *ids);
    if (!existing || !remove_items(library, *existing)) continue;
    std::error_code ignored;
    std::filesystem::remove(list, ignored);
  }
}

}  // namespace vespolin::services::item_service
