// The map's commands: items_locations, item_set_location and items_set_location.
#pragma once

#include "commands/command_table.h"

namespace vespolin::commands {

void register_item_location_commands(CommandTable& table);

}  // namespace vespolin::commands
