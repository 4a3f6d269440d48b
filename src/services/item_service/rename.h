// Giving an item a new name: its display name, and its file renamed to match.
#pragma once

#include <string_view>

#include "error.h"
#include "library/library.h"
#include "model/item.h"

namespace vespolin::services::item_service {

// Sets the display name to `name` trimmed, and renames the item's file to that
// name made safe, followed by the item's extension. The full-text row follows;
// an editable text keeps its text as the body. Returns the item as it is now.
// Errors: a blank name or an unknown id, AppError::InvalidInput; the file cannot
// be renamed (another file already has the new name, too), AppError::Io with
// nothing changed; a failed transaction, AppError::Db with the file renamed back.
Result<model::Item> rename(library::Library& library, std::string_view id, std::string_view name);

}  // namespace vespolin::services::item_service
