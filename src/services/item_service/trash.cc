#include "services/item_service/trash.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/log.h"
#include "repository/items.h"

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

Result<std::vector<std::string>> existing_ids(library::Library& library, const std::vector<std::string>& ids) {
  return library.db().with([&](Connection& connection) -> Result<std::vector<std::string>> {
    std::vector<std::string> existing;
    for (const auto& id : ids) {
      VESPOLIN_TRY_ASSIGN(item, repository::items::get(connection, id));
      if (item) existing.push_back(id);
    }
    return existing;
  });
}

// Best effort: whatever cannot be removed stays, and the rows go anyway.
void remove_item_files(const library::Library& library, const std::string& id) {
  std::error_code ignored;
  for (bool trashed : {true, false}) {
    // remove_all removes a symbolic link itself, never what it points to.
    if (auto folder = library.item_dir(id, trashed)) std::filesystem::remove_all(*folder, ignored);
  }
  if (auto thumb = library.thumb_path(id)) std::filesystem::remove(*thumb, ignored);
}

}  // namespace

Result<void> trash(library::Library& library, const std::vector<std::string>& ids) {
  return mark_and_move(library, ids, library::now_epoch(), kIntoTrash);
}

Result<void> restore(library::Library& library, const std::vector<std::string>& ids) {
  return mark_and_move(library, ids, std::nullopt, kOutOfTrash);
}

Result<void> delete_permanently(library::Library& library, const std::vector<std::string>& ids) {
  VESPOLIN_TRY_ASSIGN(existing, existing_ids(library, ids));
  for (const auto& id : existing) remove_item_files(library, id);
  return library.db().with_tx([&](Connection& connection) -> Result<void> {
    for (const auto& id : existing) VESPOLIN_TRY(repository::items::remove(connection, id));
    return {};
  });
}

}  // namespace vespolin::services::item_service
