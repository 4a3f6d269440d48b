#include "services/import_service/import.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <unordered_set>

#include "io/files.h"
#include "platform/read_ahead.h"
#include "repository/items.h"
#include "services/import_service/source.h"
#include "services/import_service/staging.h"
#include "services/item_service/thumbnail.h"
#include "services/note_service/text_rules.h"
#include "services/text_body.h"
#include "text/text.h"

namespace vespolin::services::import_service {
namespace {

namespace fs = std::filesystem;
using import_source::ExaminedSource;
using import_staging::BatchList;
using import_staging::StagedCopy;
using import_staging::StagedSource;
using model::Item;
using model::ItemKind;

// A batch ends after kFilesPerTransaction files, or once it has been open this
// long (large files), so that a crash or a failed commit costs little work.
constexpr auto kTransactionTime = std::chrono::milliseconds(500);

// What became of one source of a batch: its item, or the error that kept it out
// and, when a live item has its content, that item's id.
struct Outcome {
  Result<Item> item;
  std::optional<std::string> duplicate_of = std::nullopt;
};

// How the sources become items: the caller's options, and whether the new items'
// thumbnails are marked as still to be made (see item_service/thumbnail.h).
struct Admission {
  model::ImportOptions options;
  bool marks_thumbnails = false;
};

bool has_text(const Item& item) { return item.kind == ItemKind::Note || note_service::is_editable_extension(item.ext); }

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
// files/<id>/ (its id taken from the batch's list), all under one savepoint
// of the batch's transaction: a failure takes back this item's rows and folder,
// and a kill before the commit leaves folders without rows, which the next open
// removes, never a row without its file.
Result<void> record_item(repository::Connection& connection, const library::Library& library, const Item& item,
                         const std::string& content_hash, const std::string& body,
                         const std::vector<std::string>& tag_ids, StagedCopy& staged) {
  VESPOLIN_TRY_ASSIGN(item_dir, library.item_dir(item.id, false));
  bool moved = false;
  Result<void> recorded = repository::with_savepoint(connection, "import_file", [&]() -> Result<void> {
    VESPOLIN_TRY(repository::items::insert(connection, item, content_hash, body));
    VESPOLIN_TRY(repository::items::add_tags(connection, item.id, tag_ids));
    VESPOLIN_TRY(staged.move_to(item_dir));
    moved = true;
    return {};
  });
  if (recorded) return recorded;
  if (moved) {
    std::error_code ignored;
    fs::remove_all(item_dir, ignored);
  }
  return recorded;
}

// The library's part of importing a staged source that is no duplicate: the
// text, the dates, the mark of its thumbnail and the record.
Result<Item> admit(repository::Connection& connection, const library::Library& library, StagedSource staged,
                   const std::vector<std::string>& tag_ids, const Admission& admission, BatchList& batch_list) {
  ExaminedSource& examined = staged.examined;
  Item item = std::move(examined.item);
  std::optional<std::string> text;
  if (has_text(item)) text = text_body::read(staged.copy.file());
  item.imported_at = library::now_epoch();
  date_item(item, examined, admission.options);
  VESPOLIN_TRY_ASSIGN(id, batch_list.next_id());
  item.id = std::move(id);
  if (admission.marks_thumbnails && item_service::has_thumbnail(item.kind, item.ext)) {
    VESPOLIN_TRY(item_service::mark_pending(library.root(), item.id));
  }
  if (text) item.excerpt = note_service::make_excerpt(*text);
  // The date is a convenience for other programs; the item records it anyway.
  (void)io::set_file_mtime(staged.copy.file(), item.modified_at);
  VESPOLIN_TRY(record_item(connection, library, item, examined.content_hash, text.value_or(""), tag_ids, staged.copy));
  return item;
}

// The duplicate test (which sees the files recorded earlier in the batch), then
// the admission of a source that passed it.
Outcome take(repository::Connection& connection, const library::Library& library, Result<StagedSource> staged,
             const std::vector<std::string>& tag_ids, const Admission& admission, BatchList& batch_list) {
  if (!staged) return {std::move(staged).error()};
  auto found = repository::items::find_by_hash(connection, staged->examined.content_hash);
  if (!found) return {std::move(found).error()};
  if (*found)
    return {AppError::library(format_message("同じ内容のファイルが既にあります (id: {})", {**found})), *found};
  return {admit(connection, library, std::move(staged).value(), tag_ids, admission, batch_list)};
}

// Takes the staged sources from `first` on into one transaction until the batch
// is full or the library's folder has moved, and adds their outcomes to
// `outcomes` once it has committed: an item counts as imported only when its
// commit has succeeded. A failed commit takes the whole batch back, folders
// included, and skips its files with that error (files refused before, other
// than duplicates of the batch's own, keep their reason). Returns the index
// after the last source taken.
size_t import_batch(library::Library& library, platform::ReadAhead<StagedSource>& ahead,
                    const std::vector<fs::path>& sources, size_t first,
                    const std::vector<std::vector<std::string>>& tag_ids, const Admission& admission,
                    std::vector<FileOutcome>& outcomes) {
  std::vector<Outcome> batch;
  // Removed at the return: after the commit, or after a failed one's folders are removed below.
  // Its one block holds an id for every file the batch can take.
  BatchList batch_list(library.files(), library.new_import_batch_list(),
                       std::min(kFilesPerTransaction, sources.size() - first));
  const auto started = std::chrono::steady_clock::now();
  auto committed = library.db().with_tx([&](repository::Connection& connection) -> Result<void> {
    while (first + batch.size() < sources.size() && batch.size() < kFilesPerTransaction &&
           std::chrono::steady_clock::now() - started < kTransactionTime && library.check_in_place()) {
      const std::vector<std::string>& item_tag_ids = tag_ids[first + batch.size()];
      batch.push_back(take(connection, library, ahead.next(), item_tag_ids, admission, batch_list));
    }
    return {};
  });
  if (!committed) {
    if (batch.empty()) {  // BEGIN failed: the next source fails with it, its staged copy dropped
      (void)ahead.next();
      batch.push_back({committed.error()});
    }
    // A duplicate of an item taken back here names no item any more: it fails with the commit.
    std::unordered_set<std::string> taken_back;
    for (Outcome& outcome : batch) {
      if (outcome.item) {
        if (auto item_dir = library.item_dir(outcome.item->id, false)) {
          std::error_code ignored;
          fs::remove_all(*item_dir, ignored);
        }
        taken_back.insert(outcome.item->id);
      } else if (!outcome.duplicate_of || !taken_back.contains(*outcome.duplicate_of)) {
        continue;
      }
      outcome = {committed.error()};
    }
  }
  for (size_t i = 0; i < batch.size(); ++i) {
    Outcome& outcome = batch[i];
    if (outcome.item) {
      outcomes.emplace_back(std::move(outcome.item).value());
    } else {
      outcomes.emplace_back(model::SkippedFile{text::to_valid_utf8(sources[first + i].native()),
                                               outcome.item.error().display(), std::move(outcome.duplicate_of)});
    }
  }
  return first + batch.size();
}

// Imports each of `sources` as import_tagged_files says, admitting them as `admission` says.
std::vector<FileOutcome> import_sources(library::Library& library, const std::vector<fs::path>& sources,
                                        const std::vector<std::vector<std::string>>& tag_ids,
                                        const Admission& admission) {
  std::vector<FileOutcome> outcomes;
  outcomes.reserve(sources.size());
  platform::ReadAhead<StagedSource> ahead(
      sources, [&library](const fs::path& source) { return import_staging::stage(library, source); });
  for (size_t next = 0; next < sources.size();) {
    if (auto in_place = library.check_in_place(); !in_place) {
      for (; next < sources.size(); ++next) {
        outcomes.emplace_back(
            model::SkippedFile{text::to_valid_utf8(sources[next].native()), in_place.error().display(), std::nullopt});
      }
      break;
    }
    next = import_batch(library, ahead, sources, next, tag_ids, admission, outcomes);
  }
  return outcomes;
}

}  // namespace

model::ImportResult import_files(library::Library& library, const std::vector<fs::path>& sources,
                                 const std::vector<std::string>& tag_ids, model::ImportOptions options) {
  model::ImportResult result;
  for (FileOutcome& outcome :
       import_sources(library, sources, std::vector<std::vector<std::string>>(sources.size(), tag_ids),
                      Admission{options, true})) {
    if (auto* item = std::get_if<Item>(&outcome)) {
      result.imported.push_back(std::move(*item));
    } else {
      result.skipped.push_back(std::move(std::get<model::SkippedFile>(outcome)));
    }
  }
  return result;
}

std::vector<FileOutcome> import_tagged_files(library::Library& library, const std::vector<fs::path>& sources,
                                             const std::vector<std::vector<std::string>>& tag_ids,
                                             model::ImportOptions options) {
  return import_sources(library, sources, tag_ids, Admission{options, false});
}

Result<std::optional<std::string>> find_duplicate(library::Library& library, std::string_view content_hash) {
  return library.db().with(
      [&](repository::Connection& connection) { return repository::items::find_by_hash(connection, content_hash); });
}

std::optional<model::ThumbnailJob> import_thumbnail_job(const library::Library& library, const Item& item) {
  if (!item_service::has_thumbnail(item.kind, item.ext)) return std::nullopt;
  auto thumbnail = library.thumb_path(item.id);
  // Holds for every imported item: its id was checked when it was stored.
  if (!thumbnail) return std::nullopt;
  return model::ThumbnailJob{
      item.id, library.root(), false, item.file_name, item.ext, item.size, std::move(thumbnail).value()};
}

}  // namespace vespolin::services::import_service
