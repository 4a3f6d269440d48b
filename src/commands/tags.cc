/*
 * Turns each tag call into one service call on the open library's database. Arguments are decoded
 * before the database is borrowed, and the first one that is missing or malformed ends the
 * command. The lambdas capture the decoded values by reference, which holds because read_db and
 * change_db produce the outcome before the command returns.
 */
#include "commands/tags.h"

#include "commands/db_calls.h"
#include "services/tag_group_service.h"
#include "services/tag_service.h"

namespace vespolin::commands {
namespace {

namespace tag_service = services::tag_service;
namespace tag_group_service = services::tag_group_service;

Outcome tags_list(Context& context, const Args&) {
  return read_db(context, [](repository::Db& db) { return tag_service::list(db); });
}

// Asking for a name that already exists is no error: get_or_create serves both cases, so repeating
// the call is harmless. It goes through read_db, unlike the other commands here that alter tags.
Outcome tag_create(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(name, args.required_text("name"));
  return read_db(context, [&](repository::Db& db) { return tag_service::get_or_create(db, name); });
}

Outcome tag_rename(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(id, args.required_text("id"));
  VESPOLIN_TRY_ASSIGN(name, args.required_text("name"));
  return change_db(context, [&](repository::Db& db) { return tag_service::rename(db, id, name); });
}

Outcome tag_delete(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(id, args.required_text("id"));
  return change_db(context, [&](repository::Db& db) { return tag_service::remove(db, id); });
}

// The order matters: `from` is merged into `into`. Both are plain text ids, so swapping them would
// still compile and merge the wrong way round.
Outcome tag_merge(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(from, args.required_text("from"));
  VESPOLIN_TRY_ASSIGN(into, args.required_text("into"));
  return change_db(context, [&](repository::Db& db) { return tag_service::merge(db, from, into); });
}

// groupId may be absent. The service is still called then, with an empty optional, so leaving it
// out is a request of its own and not a refusal.
Outcome tag_set_group(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(id, args.required_text("id"));
  VESPOLIN_TRY_ASSIGN(group_id, args.optional_text("groupId"));
  return change_db(context, [&](repository::Db& db) { return tag_service::set_group(db, id, group_id); });
}

// Both lists are required, and the service gets them whole in a single call, not one call per item
// and tag.
Outcome items_add_tags(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(item_ids, args.required_text_list("itemIds"));
  VESPOLIN_TRY_ASSIGN(tag_ids, args.required_text_list("tagIds"));
  return change_db(context, [&](repository::Db& db) { return tag_service::add_to_items(db, item_ids, tag_ids); });
}

Outcome items_remove_tags(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(item_ids, args.required_text_list("itemIds"));
  VESPOLIN_TRY_ASSIGN(tag_ids, args.required_text_list("tagIds"));
  return change_db(context, [&](repository::Db& db) { return tag_service::remove_from_items(db, item_ids, tag_ids); });
}

// Reads the tag usage of the given items taken together, in one query to the service, not a list
// per item.
Outcome items_tags(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(item_ids, args.required_text_list("itemIds"));
  return read_db(context, [&](repository::Db& db) { return tag_service::usage(db, item_ids); });
}

Outcome tag_groups_list(Context& context, const Args&) {
  return read_db(context, [](repository::Db& db) { return tag_group_service::list(db); });
}

// As with tag_create, an existing name leads to get_or_create and not to an error.
Outcome tag_group_create(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(name, args.required_text("name"));
  return read_db(context, [&](repository::Db& db) { return tag_group_service::get_or_create(db, name); });
}

Outcome tag_group_rename(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(id, args.required_text("id"));
  VESPOLIN_TRY_ASSIGN(name, args.required_text("name"));
  return change_db(context, [&](repository::Db& db) { return tag_group_service::rename(db, id, name); });
}

Outcome tag_group_delete(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(id, args.required_text("id"));
  return change_db(context, [&](repository::Db& db) { return tag_group_service::remove(db, id); });
}

// An absent color reaches the service as an empty optional, as groupId does in tag_set_group.
Outcome tag_group_set_color(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(id, args.required_text("id"));
  VESPOLIN_TRY_ASSIGN(color, args.optional_text("color"));
  return change_db(context, [&](repository::Db& db) { return tag_group_service::set_color(db, id, color); });
}

}  // namespace

// The router finds commands by these strings, so a changed name makes the page's calls to it
// unknown. All are synchronous and thus run one at a time, in arrival order.
void register_tag_commands(CommandTable& table) {
  table.add_sync("tags_list", tags_list);
  table.add_sync("tag_create", tag_create);
  table.add_sync("tag_rename", tag_rename);
  table.add_sync("tag_delete", tag_delete);
  table.add_sync("tag_merge", tag_merge);
  table.add_sync("tag_set_group", tag_set_group);
  table.add_sync("items_add_tags", items_add_tags);
  table.add_sync("items_remove_tags", items_remove_tags);
  table.add_sync("items_tags", items_tags);
  table.add_sync("tag_groups_list", tag_groups_list);
  table.add_sync("tag_group_create", tag_group_create);
  table.add_sync("tag_group_rename", tag_group_rename);
  table.add_sync("tag_group_delete", tag_group_delete);
  table.add_sync("tag_group_set_color", tag_group_set_color);
}

}  // namespace vespolin::commands
