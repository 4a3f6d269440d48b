// The item commands of the catalogue: items_query, items_trash, items_restore,
// items_delete_permanently and items_export.
#pragma once

#include "commands/command_table.h"

namespace vespolin::commands {

void register_item_commands(CommandTable& table);

}  // namespace vespolin::commands
