/*
 * Decodes the arguments of each call, then runs one service function on the library that
 * with_library lends. Arguments come first, so a malformed call is refused without touching the
 * library, and a service error becomes the command's reply.
 */
#include "commands/notes.h"

#include "services/item_service/rename.h"
#include "services/note_service/editing.h"

namespace vespolin::commands {
namespace notes {
namespace {

using vespolin::library::Library;

Outcome note_create(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(title, args.required_text("title"));
  VESPOLIN_TRY_ASSIGN(tags, args.optional_text_list("tags"));
  return with_library(context.state, [&](Library& library) -> Result<json::Value> {
    // Absent tags count as none: the service gets an empty list, the same as for an explicit [].
    VESPOLIN_TRY_ASSIGN(item,
                        services::note_service::create(library, title, tags.value_or(std::vector<std::string>())));
    return model::to_json(item);
  });
}

Outcome note_read(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(id, args.required_text("id"));
  return with_library(context.state, [&](Library& library) -> Result<json::Value> {
    VESPOLIN_TRY_ASSIGN(content, services::note_service::read(library, id));
    return json::Value(std::move(content));
  });
}

// Replies null on success. As a synchronous command it runs in arrival order, so a note_read sent
// after it runs once the write has ended.
Outcome note_write(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(id, args.required_text("id"));
  VESPOLIN_TRY_ASSIGN(content, args.required_text("content"));
  return with_library(context.state, [&](Library& library) -> Result<json::Value> {
    VESPOLIN_TRY(services::note_service::write(library, id, content));
    return json::Value();
  });
}

// Replies the whole item that the service returns, so the caller sees the name as the service
// reports it.
Outcome item_rename(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(id, args.required_text("id"));
  VESPOLIN_TRY_ASSIGN(name, args.required_text("name"));
  return with_library(context.state, [&](Library& library) -> Result<json::Value> {
    VESPOLIN_TRY_ASSIGN(item, services::item_service::rename(library, id, name));
    return model::to_json(item);
  });
}

}  // namespace
}  // namespace notes

void register_note_commands(CommandTable& table) {
  table.add_sync("note_create", notes::note_create);
  table.add_sync("note_read", notes::note_read);
  table.add_sync("note_write", notes::note_write);
  table.add_sync("item_rename", notes::item_rename);
}

}  // namespace vespolin::commands
