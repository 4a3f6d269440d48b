#include "services/item_service/refresh.h"

#include <sys/stat.h>

#include "media/hashing.h"
#include "platform/parallel.h"
#include "repository/item_maintenance.h"
#include "repository/items.h"
#include "services/note_service/text_rules.h"
#include "services/text_body.h"

namespace vespolin::services::item_service {
namespace {

using model::Item;
using model::ItemKind;
using repository::items::FileRecord;

// What a file's status says of the content the catalogue should hold.
struct FileState {
  int64_t size = 0;
  int64_t modified_at = 0;
};

// The status of the regular file `file` (symbolic links followed); none when it
// is gone, unreadable or something else than a regular file (which could not be
// hashed, or, as a FIFO, would block the reader). A modification time before the
// epoch cannot be compared in epoch seconds: `stored_modified_at` stands in.
std::optional<FileState> regular_file_state(const std::filesystem::path& file, int64_t stored_modified_at) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  int64_t modified_at = status.st_mtim.tv_sec >= 0 ? static_cast<int64_t>(status.st_mtim.tv_sec) : stored_modified_at;
  return FileState{static_cast<int64_t>(status.st_size), modified_at};
}

bool keeps_text(const FileRecord& record) {
  return record.kind == ItemKind::Note || note_service::is_editable_extension(record.ext);
}

Result<std::vector<FileRecord>> collect(repository::Db& db, const std::optional<std::vector<std::string>>& ids) {
  return db.with([&](repository::Connection& connection) -> Result<std::vector<FileRecord>> {
    if (!ids) return repository::items::file_records(connection);
    std::vector<FileRecord> found;
    for (const std::string& id : *ids) {
      VESPOLIN_TRY_ASSIGN(record, repository::items::file_record(connection, id));
      if (record) found.push_back(std::move(*record));
    }
    return found;
  });
}

// Writes the file's new state, its content hash and, for a text item, its `text`
// as excerpt and full-text body. Returns the item as it now stands; none if it
// was deleted meanwhile.
Result<std::optional<Item>> write_refreshed(repository::Db& db, std::string_view id, const FileState& state,
                                            std::string_view content_hash, const std::optional<std::string>& text) {
  return db.with_tx([&](repository::Connection& connection) -> Result<std::optional<Item>> {
    VESPOLIN_TRY_ASSIGN(item, repository::items::get(connection, id));
    if (!item) return item;
    item->size = state.size;
    item->modified_at = state.modified_at;
    item->excerpt = text ? note_service::make_excerpt(*text) : "";
    VESPOLIN_TRY(
        repository::items::touch_content(connection, id, item->size, content_hash, *item->excerpt, item->modified_at));
    if (!text) return item;
    VESPOLIN_TRY_ASSIGN(memo, repository::items::memo(connection, id));
    // write_fts, not update_fts: an item whose index rows were lost gets new ones
    // instead of failing every later refresh.
    VESPOLIN_TRY(repository::items::write_fts(connection, id, item->display_name, item->file_name, memo, *text));
    return item;
  });
}

}  // namespace

Result<std::vector<Item>> refresh_from_disk(library::Library& library,
                                            const std::optional<std::vector<std::string>>& ids) {
  VESPOLIN_TRY_ASSIGN(records, collect(library.db(), ids));
  // Status tests on every core: on a large library they are nearly all the work.
  std::vector<std::optional<FileState>> states(records.size());
  platform::for_each_index(records.size(), [&](size_t i) {
    const FileRecord& record = records[i];
    if (auto file = library.item_file(record.id, record.trashed, record.file_name)) {
      states[i] = regular_file_state(*file, record.modified_at);
    }
  });
  std::vector<Item> refreshed;
  for (size_t i = 0; i < records.size(); ++i) {
    const FileRecord& record = records[i];
    const std::optional<FileState>& state = states[i];
    if (!state || (state->size == record.size && state->modified_at == record.modified_at)) continue;
    auto file = library.item_file(record.id, record.trashed, record.file_name);
    auto content_hash = media::hashing::blake3_file_hex(*file);
    if (!content_hash) continue;
    std::optional<std::string> text;
    if (keeps_text(record)) text = text_body::read(*file);
    VESPOLIN_TRY_ASSIGN(item, write_refreshed(library.db(), record.id, *state, *content_hash, text));
    if (item) refreshed.push_back(std::move(*item));
  }
  return refreshed;
}

std::optional<model::ThumbnailJob> refresh_thumbnail_job(const library::Library& library, const Item& item) {
  if (item.kind != ItemKind::Image && item.ext != "pdf") return std::nullopt;
  auto source = library.item_file(item.id, item.trashed_at.has_value(), item.file_name);
  auto thumbnail = library.thumb_path(item.id);
  if (!source || !thumbnail) return std::nullopt;
  return model::ThumbnailJob{item.id, std::move(source).value(), std::move(thumbnail).value()};
}

std::vector<model::ThumbnailJob> refresh_thumbnail_jobs(const library::Library& library,
                                                        const std::vector<Item>& items) {
  std::vector<model::ThumbnailJob> jobs;
  for (const Item& item : items) {
    if (auto job = refresh_thumbnail_job(library, item)) jobs.push_back(std::move(*job));
  }
  return jobs;
}

}  // namespace vespolin::services::item_service
