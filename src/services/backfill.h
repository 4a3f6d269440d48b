// The one-time backfills of a library: excerpts and full-text rows of text items,
// and GPS positions of images, for the items that builds which did not record
// them at import left behind. Each runs once per library, in one transaction on
// the library's own Db, and ends by writing its marker row; a library that has
// the marker skips it. A library made by Library::create has both markers from
// the start; so does, after its first run, any other, which is why a program runs
// them before it adds items (opening a library, lodestow before its walk).
//
// One bad item never stops a backfill: a row that cannot be read is skipped, an
// unreadable or non-UTF-8 text file counts as empty text, an image whose file
// cannot be read keeps no position, and a text item that lost its full-text rows
// gets new ones. Each skip is logged as a warning. Only a failing database
// statement fails the backfill (AppError::Db); its transaction is rolled back.
#pragma once

#include "error.h"
#include "library/library.h"

namespace vespolin::services::backfill {

// Runs the backfills the library has not had yet: the text backfill, then the
// GPS backfill. One that committed before the other failed stays done.
Result<void> run_pending(library::Library& library);

}  // namespace vespolin::services::backfill
