// Commands on an item's file: item_exif (the camera line of the inspector) and
// the hand-over to other applications, item_open_external, item_open_with and
// item_reveal.
//
// The hand-over commands find the file while holding the library slot and let
// it go before anything is launched, so a slow launch holds up no other command.
// The two that open the file remember its item in AppState::opened_externally,
// after a successful launch only, for items_refresh_external.
#pragma once

#include "commands/command_table.h"

namespace vespolin::commands {

void register_item_file_commands(CommandTable& table);

}  // namespace vespolin::commands
