// The one-time backfills that opening a library runs before the library is
// installed: excerpts and full-text rows of text items, and GPS positions of
// images. Each runs once per library, in one transaction on the library's own
// Db, and ends by writing its marker row; a library that has the marker skips it.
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

Result<void> backfill_text(library::Library& library);
Result<void> backfill_gps(library::Library& library);

}  // namespace vespolin::services::backfill
