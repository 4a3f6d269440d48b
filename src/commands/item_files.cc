/*
 * Answers the commands that read an item's file or hand it to the desktop. Each takes an item id
 * and resolves it to a path through the open library; the hand-over commands then work on that
 * path alone, using the launcher in Context. A launcher failure becomes an AppError::library whose
 * message carries the failure's detail.
 */
#include "commands/item_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "media/camera.h"
#include "services/item_service/browse.h"
#include "text/path_names.h"

namespace vespolin::commands {
namespace {

namespace item_service = services::item_service;

// The path of the item's file; the library slot is held only for this.
Result<std::filesystem::path> find_item_file(Context& context, std::string_view id) {
  return with_library(context.state, [&](library::Library& library) { return item_service::abs_path(library, id); });
}

// Takes the set's own mutex, since the library slot is no longer held here. Inserting an id a
// second time is expected when an item is opened again.
void remember_opened(Context& context, const std::string& id) {
  std::lock_guard lock(context.state.opened_externally.mutex);
  context.state.opened_externally.value.insert(id);
}

Outcome item_exif(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(id, args.required_text("id"));
  // Unlike the hand-over commands, this reads the file inside the with_library callback, so the
  // slot stays taken until the camera is known.
  return with_library(context.state, [&](library::Library& library) -> Result<json::Value> {
    VESPOLIN_TRY_ASSIGN(file, item_service::abs_path(library, id));
    std::optional<std::string> camera = media::camera::camera_of_file(file);
    json::Value reply = json::Value::object();
    // The key is set either way: null stands for a file that gave no camera.
    reply["camera"] = camera ? json::Value(*camera) : json::Value();
    return reply;
  });
}

Outcome item_open_external(Context& context, const Args& args) {
  constexpr std::string_view kCannotOpen = "ファイルを開けません: {}";
  VESPOLIN_TRY_ASSIGN(id, args.required_text("id"));
  VESPOLIN_TRY_ASSIGN(file, find_item_file(context, id));
  struct stat status {};
  // Checked before launching, so a file that is gone is answered with the system's reason and its
  // id is not remembered.
  if (::stat(file.c_str(), &status) != 0) {
    return AppError::library(format_message(kCannotOpen, {std::strerror(errno)}));
  }
  if (auto opened = context.launcher.open_default(file); !opened) {
    return AppError::library(format_message(kCannotOpen, {opened.error().detail()}));
  }
  remember_opened(context, id);
  return json::Value();
}

Outcome item_open_with(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(id, args.required_text("id"));
  VESPOLIN_TRY_ASSIGN(app_path, args.required_text("appPath"));
  // A NUL would cut the path short wherever it is passed on as a C string, so such an argument is
  // refused before the library is asked.
  VESPOLIN_TRY(text::path_names::check_no_nul(app_path));
  VESPOLIN_TRY_ASSIGN(file, find_item_file(context, id));
  if (auto opened = context.launcher.open_with(app_path, file); !opened) {
    return AppError::library(format_message("アプリを起動できません: {}", {opened.error().detail()}));
  }
  remember_opened(context, id);
  return json::Value();
}

Outcome item_reveal(Context& context, const Args& args) {
  constexpr std::string_view kCannotShow = "表示できません: {}";
  VESPOLIN_TRY_ASSIGN(id, args.required_text("id"));
  VESPOLIN_TRY_ASSIGN(file, find_item_file(context, id));
  std::error_code error;
  // Resolves symbolic links and fails if the file does not exist. The error_code overload reports
  // that as a value instead of throwing.
  std::filesystem::path canonical = std::filesystem::canonical(file, error);
  if (error) return AppError::library(format_message(kCannotShow, {error.message()}));
  if (auto shown = context.launcher.reveal(canonical); !shown) {
    return AppError::library(format_message(kCannotShow, {shown.error().detail()}));
  }
  return json::Value();
}

}  // namespace

void register_item_file_commands(CommandTable& table) {
  table.add_sync("item_exif", item_exif);
  table.add_sync("item_open_external", item_open_external);
  table.add_sync("item_open_with", item_open_with);
  table.add_sync("item_reveal", item_reveal);
}

}  // namespace vespolin::commands
