/*
 * Reads the item rows that a pass over existing data works on, writes excerpts back, and records
 * finished passes as keys in the meta table. Nothing here links a marker to its pass: the caller
 * tests the marker, does the work and then sets it.
 */
#include "repository/backfill.h"

namespace vespolin::repository::backfill {
namespace {

// Columns are read by position, so the order must match the SELECT in text_rows. The first
// unreadable column makes the whole row an error.
Result<TextRow> row_to_text_row(const Row& row) {
  VESPOLIN_TRY_ASSIGN(id, row.text(0));
  VESPOLIN_TRY_ASSIGN(display_name, row.text(1));
  VESPOLIN_TRY_ASSIGN(file_name, row.text(2));
  VESPOLIN_TRY_ASSIGN(memo, row.text(3));
  VESPOLIN_TRY_ASSIGN(trashed, row.integer(4));
  VESPOLIN_TRY_ASSIGN(ext, row.text(5));
  VESPOLIN_TRY_ASSIGN(size, row.integer(6));
  return TextRow{
      std::move(id), std::move(display_name), std::move(file_name), std::move(memo), trashed != 0, std::move(ext),
      size};
}

Result<ImageRow> row_to_image_row(const Row& row) {
  VESPOLIN_TRY_ASSIGN(id, row.text(0));
  VESPOLIN_TRY_ASSIGN(file_name, row.text(1));
  VESPOLIN_TRY_ASSIGN(trashed, row.integer(2));
  VESPOLIN_TRY_ASSIGN(ext, row.text(3));
  VESPOLIN_TRY_ASSIGN(size, row.integer(4));
  return ImageRow{std::move(id), std::move(file_name), trashed != 0, std::move(ext), size};
}

}  // namespace

Result<bool> is_done(Connection& connection, std::string_view marker) {
  // Only the row's existence counts; its value is not looked at.
  return finds_row(connection, "SELECT value FROM meta WHERE key = ?1", {marker});
}

Result<void> mark_done(Connection& connection, std::string_view marker) {
  // Marking the same key twice updates the row instead of failing on the duplicate.
  VESPOLIN_TRY(
      connection.execute("INSERT INTO meta(key, value) VALUES (?1, '1')\n"
                         "             ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                         {marker}));
  return {};
}

Result<std::vector<Result<TextRow>>> text_rows(Connection& connection, std::span<const std::string_view> extensions) {
  std::vector<Param> params(extensions.begin(), extensions.end());
  // The inner Result keeps a row that fails to convert as an error in the list, so one bad row
  // does not lose the others.
  return connection.query<Result<TextRow>>(
      "SELECT id, display_name, file_name, memo, trashed_at IS NOT NULL, ext, size FROM items\n"
      "             WHERE ext IN (" +
          placeholders(extensions.size()) + ")",
      params, [](const Row& row) -> Result<Result<TextRow>> { return row_to_text_row(row); });
}

Result<void> set_excerpt(Connection& connection, std::string_view id, std::string_view excerpt) {
  VESPOLIN_TRY(connection.execute("UPDATE items SET excerpt = ?2 WHERE id = ?1", {id, excerpt}));
  return {};
}

// Images that remain without a latitude are listed again on the next call.
Result<std::vector<Result<ImageRow>>> images_without_location(Connection& connection) {
  return connection.query<Result<ImageRow>>(
      "SELECT id, file_name, trashed_at IS NOT NULL, ext, size FROM items\n"
      "             WHERE kind = 'image' AND latitude IS NULL",
      {}, [](const Row& row) -> Result<Result<ImageRow>> { return row_to_image_row(row); });
}

}  // namespace vespolin::repository::backfill
