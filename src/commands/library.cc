#include "commands/library.h"

#include <filesystem>
#include <optional>

#include "platform/log.h"
#include "services/backfill.h"
#include "services/item_service/trash.h"
#include "services/recent.h"
#include "text/path_names.h"

namespace vespolin::commands {
namespace library {
namespace {

using vespolin::library::Library;

constexpr std::string_view kLogTarget = "commands::library";
constexpr std::string_view kSuffix = "vespolin";

Result<void> check_suffix(const std::string& path) {
  auto name = text::path_names::file_name(path);
  auto extension = name ? text::path_names::file_extension(*name) : std::nullopt;
  if (extension != kSuffix) {
    return AppError::invalid_input(
        format_message("ライブラリのパスは .{} で終わる必要があります: {}", {kSuffix, path}));
  }
  return {};
}

// The page reads the library's item, thumbnail and trash folders.
void widen_page_access(Context& context, const std::filesystem::path& root) {
  for (std::string_view name : vespolin::library::kFolders) {
    std::filesystem::path folder = root / name;
    if (auto allowed = context.file_scope.allow_directory(folder); !allowed) {
      platform::log_warn(kLogTarget, format_message("asset protocol スコープの追加に失敗 ({}): {}",
                                                    {folder.native(), allowed.error().display()}));
    }
  }
}

// Records the library at `root` in the recent list and lets the page read its
// folders; gives its LibraryInfo {"path", "name", "formatVersion"}.
Result<json::Value> announce(Context& context, const std::filesystem::path& root,
                             const vespolin::library::LibraryMeta& meta) {
  json::Value info = json::Value::object();
  info["path"] = services::recent::path_text(root);
  info["name"] = services::recent::library_name(root);
  info["formatVersion"] = meta.format_version;
  VESPOLIN_TRY(services::recent::record(context.recent_list_file, root, vespolin::library::now_epoch()));
  widen_page_access(context, root);
  return info;
}

// Makes `opened` the open library, after announcing it; replies its LibraryInfo.
// On failure `opened` is dropped and the slot is not touched.
Result<json::Value> install(Context& context, Library opened) {
  VESPOLIN_TRY_ASSIGN(info, announce(context, opened.root(), opened.meta()));
  const std::unique_lock lock = take_slot(context.state);
  std::optional<Library>& slot = context.state.library.value;
  // Imports and deletions run only on the slot's library, so while the slot holds
  // another one (or none), nothing in this process imports into `opened` or
  // deletes from it: what an import cut short left behind can go, and a deletion
  // cut short can be finished.
  if (!slot || !slot->is_at(opened.root())) {
    opened.remove_import_leftovers();
    services::item_service::finish_deletions(opened);
  }
  // The library open before is closed first, under the slot's lock, so no command sees it closed.
  slot.reset();
  slot.emplace(std::move(opened));
  return info;
}

// Opening the library that is open already keeps it as it is, under the slot's
// lock: it is not opened a second time, so nothing touches the files of a library
// a command may be working on. None when the slot holds no library at `path`.
// When the open library's folder was moved or renamed to `path`, it is closed
// here instead (none), so that it opens anew at its new place: while open it holds
// its database to itself, and no command can work on it where it was.
Result<std::optional<json::Value>> keep_if_open(Context& context, const std::filesystem::path& path) {
  const std::unique_lock lock = take_slot(context.state);
  std::optional<Library>& slot = context.state.library.value;
  if (!slot || !slot->is_at(path)) return std::optional<json::Value>();
  if (!slot->check_in_place()) {
    slot.reset();
    return std::optional<json::Value>();
  }
  VESPOLIN_TRY_ASSIGN(info, announce(context, path, slot->meta()));
  return std::optional<json::Value>(std::move(info));
}

Outcome library_create(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(path, args.required_text("path"));
  VESPOLIN_TRY(text::path_names::check_no_nul(path));
  VESPOLIN_TRY(check_suffix(path));
  VESPOLIN_TRY_ASSIGN(opened, Library::create(path));
  return install(context, std::move(opened));
}

Outcome library_open(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(path, args.required_text("path"));
  VESPOLIN_TRY(text::path_names::check_no_nul(path));
  VESPOLIN_TRY_ASSIGN(kept, keep_if_open(context, path));
  if (kept) {
    spawn_refresh_from_disk(context, Opening::AlreadyOpen);
    return std::move(*kept);
  }
  VESPOLIN_TRY_ASSIGN(opened, Library::open(path));
  // The backfills run on the new library's own Db before it is installed, so the
  // library open until now stays usable meanwhile and stays open if they fail.
  VESPOLIN_TRY(services::backfill::run_pending(opened));
  VESPOLIN_TRY_ASSIGN(info, install(context, std::move(opened)));
  spawn_refresh_from_disk(context, Opening::Anew);
  return info;
}

Outcome library_close(Context& context, const Args&) {
  const std::unique_lock lock = take_slot(context.state);
  context.state.library.value.reset();
  return json::Value();
}

Outcome library_recent(Context& context, const Args&) {
  return services::recent::to_json(services::recent::load(context.recent_list_file));
}

Outcome library_recent_remove(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(path, args.required_text("path"));
  VESPOLIN_TRY(text::path_names::check_no_nul(path));
  VESPOLIN_TRY_ASSIGN(entries, services::recent::remove(context.recent_list_file, path));
  return services::recent::to_json(entries);
}

}  // namespace
}  // namespace library

void register_library_commands(CommandTable& table) {
  table.add_sync("library_create", library::library_create);
  table.add_sync("library_open", library::library_open);
  table.add_sync("library_close", library::library_close);
  table.add_sync("library_recent", library::library_recent);
  table.add_sync("library_recent_remove", library::library_recent_remove);
}

}  // namespace vespolin::commands
