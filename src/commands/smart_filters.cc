/*
 * Passes decoded arguments to the smart filter service, with the database lent by read_db or
 * change_db. The helper's result is the command's outcome, so no reply is built here.
 */
#include "commands/smart_filters.h"

#include "commands/db_calls.h"
#include "services/smart_filter_service.h"

namespace vespolin::commands {
namespace {

namespace smart_filter_service = services::smart_filter_service;

Outcome smart_filters_list(Context& context, const Args&) {
  return read_db(context, [](repository::Db& db) { return smart_filter_service::list(db); });
}

// Goes through read_db, as the list does, although it creates a filter; rename and delete use
// change_db. The query text is handed on without being examined here.
Outcome smart_filter_create(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(name, args.required_text("name"));
  VESPOLIN_TRY_ASSIGN(query, args.required_text("query"));
  return read_db(context, [&](repository::Db& db) { return smart_filter_service::create(db, name, query); });
}

// Arguments are decoded in order, so a call lacking both is refused for its id.
Outcome smart_filter_rename(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(id, args.required_text("id"));
  VESPOLIN_TRY_ASSIGN(name, args.required_text("name"));
  return change_db(context, [&](repository::Db& db) { return smart_filter_service::rename(db, id, name); });
}

Outcome smart_filter_delete(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(id, args.required_text("id"));
  return change_db(context, [&](repository::Db& db) { return smart_filter_service::remove(db, id); });
}

}  // namespace

void register_smart_filter_commands(CommandTable& table) {
  table.add_sync("smart_filters_list", smart_filters_list);
  table.add_sync("smart_filter_create", smart_filter_create);
  table.add_sync("smart_filter_rename", smart_filter_rename);
  table.add_sync("smart_filter_delete", smart_filter_delete);
}

}  // namespace vespolin::commands
