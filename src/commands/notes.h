// The note commands of the catalogue: note_create, note_read, note_write, and
// item_rename, which serves items of every kind.
#pragma once

#include "commands/command_table.h"

namespace vespolin::commands {

void register_note_commands(CommandTable& table);

}  // namespace vespolin::commands
