// The library lifecycle commands: library_create, library_open, library_close,
// library_recent and library_recent_remove.
//
// create and open end in one step, install, which records the library in the recent
// list, lets the page read its files, thumbs and trash folders, and only then
// swaps it into the library slot, closing the library open before. Everything
// that can fail happens before the swap, so a failed create or open leaves the
// library open before untouched and open. Opening the library that is open
// already (a reloaded page does) keeps it in the slot instead of opening it
// again. A dropped Library of the folder that stays open in the slot keeps its
// lock file (the lock is shared, see library/lock.h).
#pragma once

#include <filesystem>

#include "commands/command_table.h"

namespace vespolin::commands {

void register_library_commands(CommandTable& table);

namespace library {

// Starts, on the blocking pool, the refresh of the items of the open library
// whose files changed on disk since it was last open, and returns at once.
// library_open calls it after install has succeeded; the refresh takes the
// library slot itself, a page of rows at a time, and ends between two pages
// when that library is no longer open or the program ends.
void spawn_refresh_from_disk(Context& context);

}  // namespace library
}  // namespace vespolin::commands
