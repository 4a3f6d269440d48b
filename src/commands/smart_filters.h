// The smart filter commands: smart_filters_list, smart_filter_create,
// smart_filter_rename and smart_filter_delete (services::smart_filter_service).
#pragma once

#include "commands/command_table.h"

namespace vespolin::commands {

void register_smart_filter_commands(CommandTable& table);

}  // namespace vespolin::commands
