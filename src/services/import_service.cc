#include "services/import_service.h"

#include <system_error>

#include "repository/items.h"
#include "services/file_copy.h"
#include "services/import_source.h"
#include "services/import_staging.h"
#include "services/note_service.h"
#include "services/read_ahead.h"
#include "services/text.h"
#include "services/text_body.h"
#include "ulid/ulid.h"

namespace vespolin::services::import_service {
namespace {

namespace fs = std::filesystem;
using import_source::ExaminedSource;
using import_staging::StagedCopy;
using import_staging::StagedSource;
using model::Item;
using model::ItemKind;

Result<void> check_not_duplicate(library::Library& library, const std::string& content_hash) {
  VESPOLIN_TRY_ASSIGN(found, library.db().with([&](repository::Connection& connection) {
    return repository::items::find_by_hash(connection, content_hash);
  }));
  if (found) return AppError::library(format_message("同じ内容のファイルが既にあります (id: {})", {*found}));
  return {};
}

bool has_text(const Item& item) {
  return item.kind == ItemKind::Note || note_service::is_editable_extension(item.ext);
}

// modified_at and created_at by the file's times, the capture time and the two options.
void date_item(Item& item, const ExaminedSource& examined, model::ImportOptions options) {
  const int64_t file_modified = examined.modified.value_or(item.imported_at);
  const std::optional<int64_t>& taken_at = examined.taken_at;
  item.modified_at = options.exif_to_modified && taken_at ? *taken_at : file_modified;
  if (options.exif_to_created && taken_at) {
    item.created_at = *taken_at;
  } else {
    item.created_at = examined.born.value_or(item.modified_at);
  }
}

// Writes the item's row, full-text row and tags and moves its copy to
// files/<id>/ in one transaction: a failure or a kill before the commit leaves
// no item folder, only the import folder (removed with `staged` or at the next open).
Result<void> record_item(library::Library& library, const Item& item, const std::string& content_hash,
                         const std::string& body, const std::vector<std::string>& tag_ids, StagedCopy& staged) {
  VESPOLIN_TRY_ASSIGN(item_dir, library.item_dir(item.id, false));
  bool moved = false;
  auto recorded = library.db().with_tx([&](repository::Connection& connection) -> Result<void> {
    VESPOLIN_TRY(repository::items::insert(connection, item, content_hash, body));
    VESPOLIN_TRY(repository::items::add_tags(connection, item.id, tag_ids));
    VESPOLIN_TRY(staged.move_to(item_dir));
    moved = true;
    return {};
  });
  if (!recorded && moved) {
    std::error_code ignored;
    fs::remove_all(item_dir, ignored);
  }
  return recorded;
}

// The library's part of importing a staged source: the duplicate test, the
// text, the dates and the record.
Result<Item> admit(library::Library& library, StagedSource staged, const std::vector<std::string>& tag_ids,
                   model::ImportOptions options) {
  ExaminedSource& examined = staged.examined;
  VESPOLIN_TRY(check_not_duplicate(library, examined.content_hash));
  Item item = std::move(examined.item);
  std::optional<std::string> text;
  if (has_text(item)) text = text_body::read(staged.copy.file());
  item.imported_at = library::now_epoch();
  date_item(item, examined, options);
  item.id = ulid::generate();
  if (text) item.excerpt = note_service::make_excerpt(*text);
  // The date is a convenience for other programs; the item records it anyway.
  (void)file_copy::set_file_mtime(staged.copy.file(), item.modified_at);
  VESPOLIN_TRY(record_item(library, item, examined.content_hash, text.value_or(""), tag_ids, staged.copy));
  return item;
}

}  // namespace

model::ImportResult import_files(library::Library& library, const std::vector<fs::path>& sources,
                                 const std::vector<std::string>& tag_ids, model::ImportOptions options) {
  model::ImportResult result;
  ReadAhead<StagedSource> ahead(sources, [&library](const fs::path& source) {
    return import_staging::stage(library, source);
  });
  for (const fs::path& source : sources) {
    auto staged = ahead.next();
    auto imported = staged ? admit(library, std::move(staged).value(), tag_ids, options)
                           : Result<Item>(std::move(staged).error());
    if (imported) {
      result.imported.push_back(std::move(imported).value());
    } else {
      result.skipped.push_back({text::to_valid_utf8(source.native()), imported.error().display()});
    }
  }
  return result;
}

std::optional<commands::ThumbnailJob> import_thumbnail_job(const library::Library& library, const Item& item) {
  if (item.kind != ItemKind::Image && item.ext != "pdf") return std::nullopt;
  auto source = library.item_file(item.id, false, item.file_name);
  auto thumbnail = library.thumb_path(item.id);
  // Both hold for every imported item: its id and file name were checked when it was stored.
  if (!source || !thumbnail) return std::nullopt;
  return commands::ThumbnailJob{item.id, std::move(source).value(), std::move(thumbnail).value()};
}

}  // namespace vespolin::services::import_service
