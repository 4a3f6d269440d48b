// The link commands: item_links, item_link_add, item_link_remove and items_link_add.
#pragma once

#include "commands/command_table.h"

namespace vespolin::commands {

void register_item_link_commands(CommandTable& table);

}  // namespace vespolin::commands
