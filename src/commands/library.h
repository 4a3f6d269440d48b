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

// How library_open came to the library it refreshes.
enum class Opening {
  Anew,         // it was opened (a refresh from an earlier open of it ends)
  AlreadyOpen,  // it was open already, as when a reloaded page opens it again
};

// Starts, on the blocking pool, the refresh of the items of the open library
// whose files changed on disk since it was last open, and returns at once;
// starts none for a library that was open already while a refresh of it runs.
// library_open calls it after install has succeeded; the refresh takes the
// library slot itself, a page of rows at a time, and ends between two pages
// when that library is no longer open, a later refresh has started or the
// program ends; in the last two cases also inside the hashing of a file. A
// library opened anew first has the thumbnails made that it has marked as still
// to be made (see services/item_service/thumbnail.h).
void spawn_refresh_from_disk(Context& context, Opening opening);

}  // namespace library
}  // namespace vespolin::commands
