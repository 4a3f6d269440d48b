// The maintenance commands, both asynchronous: items_refresh_external, which
// takes over the files of items handed to other applications, and library_check,
// the integrity check. Each replies once its main work is done and leaves the
// thumbnails it queued to a detached runner.
#pragma once

#include "commands/command_table.h"

namespace vespolin::commands {

void register_maintenance_commands(CommandTable& table);

}  // namespace vespolin::commands
