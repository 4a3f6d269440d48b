// The text side of items: the body their full-text row is made from, and the
// rewrite of that row after a name or the text changed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "error.h"
#include "model/item.h"
#include "repository/sqlite.h"

namespace vespolin::services::item_service {

// The full-text body of an item whose file is at `file`: the file's whole text
// (text_body::read) when its extension is an editable text one; otherwise the
// empty text.
std::string full_text_body(const model::Item& item, const std::filesystem::path& file);

// Replaces the item's full-text row with its display name, file name, stored memo
// and `body`. Runs inside the caller's transaction.
Result<void> rewrite_fts(repository::Connection& connection, const model::Item& item, std::string_view body);

}  // namespace vespolin::services::item_service
