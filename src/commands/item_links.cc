/*
 * Reads and changes the links between items in the open library's database. The changing commands
 * decode their ids first and then pass one link_service call to change_db, which replies null;
 * item_links builds its own reply because it needs the library's root as well as its database.
 */
#include "commands/item_links.h"

#include "commands/db_calls.h"
#include "services/item_service/browse.h"
#include "services/link_service.h"

namespace vespolin::commands {
namespace {

namespace item_service = services::item_service;
namespace link_service = services::link_service;

// Replies {"links": [...], "backlinks": [...]}; the views look for thumbnails
// on disk after the database lock is let go.
Outcome item_links(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(id, args.required_text("id"));
  return with_library(context.state, [&](library::Library& library) -> Result<json::Value> {
    VESPOLIN_TRY_ASSIGN(linked, link_service::linked_items(library.db(), id));
    json::Value reply = json::Value::object();
    // Each list is moved into its views, while tag_ids is passed unmoved because the call for the
    // backlinks needs it again.
    reply["links"] = json_list(item_service::to_views(library.root(), std::move(linked.links), linked.tag_ids));
    reply["backlinks"] = json_list(item_service::to_views(library.root(), std::move(linked.backlinks), linked.tag_ids));
    return reply;
  });
}

Outcome item_link_add(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(from, args.required_text("from"));
  VESPOLIN_TRY_ASSIGN(to, args.required_text("to"));
  return change_db(context, [&](repository::Db& db) { return link_service::link(db, from, to); });
}

Outcome item_link_remove(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(from, args.required_text("from"));
  VESPOLIN_TRY_ASSIGN(to, args.required_text("to"));
  // Takes the same two ids in the same order as item_link_add.
  return change_db(context, [&](repository::Db& db) { return link_service::unlink(db, from, to); });
}

Outcome items_link_add(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(from_ids, args.required_text_list("fromIds"));
  VESPOLIN_TRY_ASSIGN(to, args.required_text("to"));
  // The whole list goes to the service in one call, so one failure answers for the command; no
  // per-item result is replied.
  return change_db(context, [&](repository::Db& db) { return link_service::link_many(db, from_ids, to); });
}

}  // namespace

void register_item_link_commands(CommandTable& table) {
  table.add_sync("item_links", item_links);
  table.add_sync("item_link_add", item_link_add);
  table.add_sync("item_link_remove", item_link_remove);
  table.add_sync("items_link_add", items_link_add);
}

}  // namespace vespolin::commands
