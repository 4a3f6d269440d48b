/*
 * Fills in data for items already in the library, in two passes that each run until they succeed
 * once: excerpts and search text first, then GPS positions. Both go through run_once, which checks
 * the pass's marker, lists the rows and writes them in one transaction with the marker last. A
 * pass stopped by an error never reaches its marker and is tried again on the next call.
 */
#include "services/backfill.h"

#include "io/files.h"
#include "platform/log.h"
#include "repository/backfill.h"
#include "repository/items.h"
#include "services/geo.h"
#include "services/item_folder.h"
#include "services/note_service/text_rules.h"
#include "text/text.h"

namespace vespolin::services::backfill {
namespace {

constexpr std::string_view kLogTarget = "services::backfill";

// The item file's whole text; empty when it cannot be read or is not UTF-8.
std::string read_item_text(const library::Library& library, const repository::backfill::TextRow& row) {
  auto file = item_folder::find_file(library.root(), {row.id, row.trashed, row.file_name, row.ext, row.size});
  if (!file) return "";
  auto content = io::read_file(*file);
  if (!content || !text::is_valid_utf8(*content)) return "";
  return std::move(content).value();
}

// Runs `work` once under the marker: skipped when the marker exists, else the
// rows are read under the Db lock and `work` writes them in one transaction
// that ends by writing the marker.
template <class Row, class ListRows, class WriteRow>
Result<void> run_once(library::Library& library, std::string_view marker, ListRows list_rows, WriteRow write_row) {
  repository::Db& db = library.db();
  VESPOLIN_TRY_ASSIGN(done,
                      db.with([&](repository::Connection& c) { return repository::backfill::is_done(c, marker); }));
  if (done) return {};
  VESPOLIN_TRY_ASSIGN(rows, db.with(list_rows));
  return db.with_tx([&](repository::Connection& connection) -> Result<void> {
    for (const Result<Row>& row : rows) {
      // Each row carries its own Result, so one unreadable row is logged and passed over while the
      // rest are written. The marker is still set afterwards, so that row is not tried again.
      if (!row) {
        platform::log_warn(kLogTarget,
                           "読めない行を飛ばしました (" + std::string(marker) + "): " + row.error().display());
        continue;
      }
      // A failed write leaves before mark_done, unlike an unreadable row.
      VESPOLIN_TRY(write_row(connection, *row));
    }
    return repository::backfill::mark_done(connection, marker);
  });
}

Result<void> backfill_text(library::Library& library) {
  using repository::backfill::TextRow;
  return run_once<TextRow>(
      library, repository::backfill::kTextMarker,
      [](repository::Connection& connection) {
        return repository::backfill::text_rows(connection, note_service::EDITABLE_EXTENSIONS);
      },
      [&](repository::Connection& connection, const TextRow& row) -> Result<void> {
        // An unreadable file gives an empty body, and the row is still written, so the item stays
        // searchable by its names and memo.
        std::string body = read_item_text(library, row);
        VESPOLIN_TRY(repository::backfill::set_excerpt(connection, row.id, note_service::make_excerpt(body)));
        return repository::items::write_fts(connection, row.id, row.display_name, row.file_name, row.memo, body);
      });
}

Result<void> backfill_gps(library::Library& library) {
  using repository::backfill::ImageRow;
  return run_once<ImageRow>(
      library, repository::backfill::kGpsMarker, repository::backfill::images_without_location,
      [&](repository::Connection& connection, const ImageRow& row) -> Result<void> {
        auto file = item_folder::find_file(library.root(), {row.id, row.trashed, row.file_name, row.ext, row.size});
        if (!file) {
          platform::log_warn(kLogTarget, "位置情報を読めないアイテムを飛ばしました: " + file.error().display());
          // Success is returned on purpose: an error here would end the pass for all the other
          // images too.
          return {};
        }
        auto position = geo::read_gps(*file);
        // An image without a position is passed over without a log line.
        if (!position) return {};
        return repository::items::set_location(connection, row.id, position->latitude, position->longitude);
      });
}

}  // namespace

// A failure in the text pass keeps the GPS pass from starting. The markers are separate, so if
// only the GPS pass fails, the next call skips the text and repeats just that one.
Result<void> run_pending(library::Library& library) {
  VESPOLIN_TRY(backfill_text(library));
  return backfill_gps(library);
}

}  // namespace vespolin::services::backfill
