// Moving items into and out of the trash, and deleting them for good.
//
// Trashing is a state of the row (trashed_at) mirrored by where the item's folder
// lives: files/<id> for live items, trash/<id> for trashed ones. The row changes
// first and the folder follows; a folder that cannot be moved is logged and left
// where it is (item_folder::find_file still finds it there). Deletion goes the
// other way: files first, rows after, with the ids recorded on disk before any
// file goes (see deletion_list.h), so that a deletion cut short is finished
// later. Ids without an item are skipped everywhere.
#pragma once

#include <string>
#include <vector>

#include "error.h"
#include "library/library.h"

namespace vespolin::services::item_service {

// Marks the items trashed now (renewing the time of ones already trashed), then
// moves each folder from files/ to trash/. Fails only on the database (AppError::Db),
// and then moves nothing.
Result<void> trash(library::Library& library, const std::vector<std::string>& ids);

// Clears the trash mark, then moves each folder from trash/ back to files/.
Result<void> restore(library::Library& library, const std::vector<std::string>& ids);

// Removes each item's file from its folders (files/ and trash/) and its thumbnail,
// then its full-text row and its row (tags and links go with it). An item folder
// goes when nothing else is left in it: the leftovers of interrupted saves and
// symbolic links (removed, never followed) go with the file, but a file the
// lookup did not find to be the item's (see item_folder.h) stays, with its
// folder, for the user to see among the folders without an item. A database
// failure is returned; files already removed stay removed, and the rows are
// deleted by the next finish_deletions. When the ids cannot be recorded (a full
// disk), a warning is logged and the deletion goes on without the record.
Result<void> delete_permanently(library::Library& library, const std::vector<std::string>& ids);

// Finishes the deletions that were cut short (a crash, a failed transaction): the
// items still listed are deleted as delete_permanently deletes them, and each
// list goes once its rows are gone; a list that cannot be read, or whose rows
// cannot be deleted, stays for the next time. Only for a caller that knows no
// deletion of this library runs meanwhile: the holder of the library slot, or a
// program that has the library to itself.
void finish_deletions(library::Library& library);

}  // namespace vespolin::services::item_service
