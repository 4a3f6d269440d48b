/*
 * Keeps the two halves of indexing apart: full_text_body touches only the file, rewrite_fts only
 * the database.
 */
#include "services/item_service/full_text.h"

#include "repository/item_maintenance.h"
#include "repository/items.h"
#include "services/note_service/text_rules.h"
#include "services/text_body.h"

namespace vespolin::services::item_service {

std::string full_text_body(const model::Item& item, const std::filesystem::path& file) {
  if (!note_service::is_editable_extension(item.ext)) return "";
  return text_body::read(file);
}

Result<void> rewrite_fts(repository::Connection& connection, const model::Item& item, std::string_view body) {
  // update_fts takes every column, so the stored memo is read first and passed back unchanged.
  VESPOLIN_TRY_ASSIGN(memo, repository::items::memo(connection, item.id));
  return repository::items::update_fts(connection, item.id, item.display_name, item.file_name, memo, body);
}

}  // namespace vespolin::services::item_service
