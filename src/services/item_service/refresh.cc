#include "services/item_service/refresh.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "media/hashing.h"
#include "platform/parallel.h"
#include "repository/items.h"
#include "services/item_folder.h"
#include "services/item_service/thumbnail.h"
#include "services/note_service/text_rules.h"
#include "services/text_body.h"
#include "text/path_names.h"
#include "text/text.h"

namespace vespolin::services::item_service {
namespace {

using model::Item;
using model::ItemKind;
using repository::items::FileRecord;

// What a file's status says of the content the catalogue should hold, and the
// name the catalogue should give the file.
struct FileState {
  int64_t size = 0;
  int64_t modified_at = 0;
  std::string file_name;

  bool operator==(const FileState&) const = default;
};

// The name of the record's file `file` as the row should hold it: the one it
// has, which is not the row's when a rename was cut short between the file and
// the row. A name that is no UTF-8 text is none the catalogue can hold: the
// row's stays.
std::string name_to_store(const std::filesystem::path& file, const FileRecord& record) {
  std::string name = file.filename().native();
  return text::is_valid_utf8(name) ? name : record.file_name;
}

// The status of the record's regular file `file` (symbolic links followed); none
// when it is gone, unreadable or something else than a regular file (which could
// not be hashed, or, as a FIFO, would block the reader). A modification time
// before the epoch cannot be compared in epoch seconds: the stored one stands in.
std::optional<FileState> regular_file_state(const std::filesystem::path& file, const FileRecord& record) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  int64_t modified_at = status.st_mtim.tv_sec >= 0 ? static_cast<int64_t>(status.st_mtim.tv_sec) : record.modified_at;
  return FileState{static_cast<int64_t>(status.st_size), modified_at, name_to_store(file, record)};
}

// The state of the record's file when it differs from the record; none when the
// file matches, is gone or cannot be tested.
std::optional<FileState> changed_state(const std::filesystem::path& root, const FileRecord& record) {
  auto file = item_folder::find_file(root, item_folder::recorded_file(record));
  if (!file) return std::nullopt;
  auto state = regular_file_state(*file, record);
  if (!state || *state == FileState{record.size, record.modified_at, record.file_name}) return std::nullopt;
  return state;
}

// The display name that a rename to `file_name` gave the item: the name without
// the item's extension, which a rename keeps.
std::string display_name_of(std::string_view file_name, std::string_view ext) {
  if (ext.empty()) return std::string(file_name);
  return std::string(text::path_names::file_stem(file_name));
}

bool keeps_text(const FileRecord& record) {
  return record.kind == ItemKind::Note || note_service::is_editable_extension(record.ext);
}

// Reads the changed file of `record` whose status was `state`: its content hash
// and, for a text item, its text. None when it cannot be read, or when `stop`
// ends its hashing.
std::optional<FileChange> read_change(const std::filesystem::path& root, const FileRecord& record,
                                      const FileState& state, const std::function<bool()>& stop) {
  auto file = item_folder::find_file(root, item_folder::recorded_file(record));
  if (!file) return std::nullopt;
  auto content_hash = media::hashing::blake3_file_hex_until(*file, stop);
  if (!content_hash || !*content_hash) return std::nullopt;
  std::optional<std::string> text;
  if (keeps_text(record)) text = text_body::read(*file);
  return FileChange{.record = record,
                    .size = state.size,
                    .modified_at = state.modified_at,
                    .file_name = state.file_name,
                    .content_hash = std::move(**content_hash),
                    .text = std::move(text)};
}

// What take_over reads under the library slot is read to the end: it is written next.
bool never() { return false; }

// The change of an unmoved row found earlier, when its file still holds what was
// read; otherwise the file is read again as it is now.
std::optional<FileChange> still_current(const std::filesystem::path& root, const FileChange& found) {
  auto state = changed_state(root, found.record);
  if (!state) return std::nullopt;
  if (*state == FileState{found.size, found.modified_at, found.file_name}) return found;
  return read_change(root, found.record, *state, never);
}

// Writes the change: its file's state, its content hash, its file's name and,
// for a text item, its text as excerpt and full-text body. Returns the item as it
// now stands; none if it was deleted meanwhile.
Result<std::optional<Item>> write_change(repository::Db& db, const FileChange& change) {
  return db.with_tx([&](repository::Connection& connection) -> Result<std::optional<Item>> {
    const std::string& id = change.record.id;
    VESPOLIN_TRY_ASSIGN(item, repository::items::get(connection, id));
    if (!item) return item;
    item->size = change.size;
    item->modified_at = change.modified_at;
    item->excerpt = change.text ? note_service::make_excerpt(*change.text) : "";
    VESPOLIN_TRY(repository::items::touch_content(connection, id, item->size, change.content_hash, *item->excerpt,
                                                  item->modified_at));
    const bool renamed = item->file_name != change.file_name;
    if (renamed) {
      item->file_name = change.file_name;
      item->display_name = display_name_of(item->file_name, item->ext);
      VESPOLIN_TRY(repository::items::set_names(connection, id, item->display_name, item->file_name));
    }
    if (!change.text && !renamed) return item;
    VESPOLIN_TRY_ASSIGN(memo, repository::items::memo(connection, id));
    // write_fts, not update_fts: an item whose index rows were lost gets new ones
    // instead of failing every later refresh. An item that is not text gets the
    // empty body that a rename gives it.
    VESPOLIN_TRY(repository::items::write_fts(connection, id, item->display_name, item->file_name, memo,
                                              change.text ? *change.text : ""));
    return item;
  });
}

// Writes the change after marking the item's thumbnail as still to be made: once
// the row matches the file again, no later refresh finds the change, and the job
// that remakes the thumbnail may never run.
Result<std::optional<Item>> take_change(library::Library& library, const FileChange& change) {
  if (has_thumbnail(change.record.kind, change.record.ext)) {
    VESPOLIN_TRY(mark_pending(library.root(), change.record.id));
  }
  return write_change(library.db(), change);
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

// Records whose files are tested and read at a time: what a refresh holds of
// changed files' texts at once stays bounded.
constexpr size_t kRecordsPerStep = 4'096;

}  // namespace

Result<repository::items::FileRecordPage> read_records(library::Library& library, int64_t after, int64_t limit) {
  return library.db().with([&](repository::Connection& connection) {
    return repository::items::file_records_in(connection, after, INT64_MAX, limit);
  });
}

std::vector<FileChange> find_changes(const std::filesystem::path& root, std::span<const FileRecord> records,
                                     const std::function<bool()>& stop) {
  // Status tests on every core: on a large library they are nearly all the work.
  std::vector<std::optional<FileState>> states(records.size());
  platform::for_each_index(records.size(), [&](size_t i) { states[i] = changed_state(root, records[i]); });
  std::vector<size_t> changed;
  for (size_t i = 0; i < records.size(); ++i) {
    if (states[i]) changed.push_back(i);
  }
  std::vector<std::optional<FileChange>> read(changed.size());
  platform::for_each_index(
      changed.size(), [&](size_t i) { read[i] = read_change(root, records[changed[i]], *states[changed[i]], stop); });
  std::vector<FileChange> changes;
  for (std::optional<FileChange>& change : read) {
    if (change) changes.push_back(std::move(*change));
  }
  return changes;
}

repository::items::FileRecordPage part_of(const repository::items::FileRecordPage& page, size_t first, size_t end) {
  const auto begin = page.records.begin();
  return {.after = first == 0 ? page.after : page.records[first - 1].row,
          .last_row = end == 0 ? page.after : page.records[end - 1].row,
          .records = {begin + static_cast<ptrdiff_t>(first), begin + static_cast<ptrdiff_t>(end)},
          .rows_written = page.rows_written};
}

Result<std::vector<Item>> take_over(library::Library& library, const repository::items::FileRecordPage& page,
                                    const std::vector<FileChange>& changes) {
  // Read again only when something was written since: usually nothing was.
  using Reread = std::optional<repository::items::FileRecordPage>;
  VESPOLIN_TRY_ASSIGN(reread, library.db().with([&](repository::Connection& connection) -> Result<Reread> {
    if (repository::items::rows_written(connection) == page.rows_written) return Reread();
    VESPOLIN_TRY_ASSIGN(read, repository::items::file_records_in(connection, page.after, page.last_row, -1));
    return Reread(std::move(read));
  }));
  const repository::items::FileRecordPage& now = reread ? *reread : page;
  std::unordered_map<std::string_view, const FileRecord*> read_before;
  for (const FileRecord& record : page.records) read_before.emplace(record.id, &record);
  std::unordered_map<std::string_view, const FileChange*> found;
  for (const FileChange& change : changes) found.emplace(change.record.id, &change);

  const std::filesystem::path& root = library.root();
  std::vector<Item> taken;
  for (const FileRecord& record : now.records) {
    auto before = read_before.find(record.id);
    auto change = found.find(record.id);
    std::optional<FileChange> current;
    if (before != read_before.end() && *before->second == record) {
      if (change != found.end()) current = still_current(root, *change->second);
    } else if (auto state = changed_state(root, record)) {
      current = read_change(root, record, *state, never);
    }
    if (!current) continue;
    VESPOLIN_TRY_ASSIGN(item, take_change(library, *current));
    if (item) taken.push_back(std::move(*item));
  }
  return taken;
}

Result<std::vector<Item>> refresh_from_disk(library::Library& library,
                                            const std::optional<std::vector<std::string>>& ids) {
  VESPOLIN_TRY_ASSIGN(records, collect(library.db(), ids));
  std::vector<Item> refreshed;
  for (size_t first = 0; first < records.size(); first += kRecordsPerStep) {
    std::span<const FileRecord> step(records.begin() + first, std::min(records.size() - first, kRecordsPerStep));
    const std::vector<FileChange> changes = find_changes(library.root(), step);
    // Files read while the folder was moved away were read where nothing is.
    VESPOLIN_TRY(library.check_in_place());
    for (const FileChange& change : changes) {
      VESPOLIN_TRY_ASSIGN(item, take_change(library, change));
      if (item) refreshed.push_back(std::move(*item));
    }
  }
  return refreshed;
}

std::optional<model::ThumbnailJob> refresh_thumbnail_job(const library::Library& library, const Item& item) {
  if (!has_thumbnail(item.kind, item.ext)) return std::nullopt;
  auto thumbnail = library.thumb_path(item.id);
  if (!thumbnail) return std::nullopt;
  return model::ThumbnailJob{item.id,  library.root(), item.trashed_at.has_value(), item.file_name,
                             item.ext, item.size,      std::move(thumbnail).value()};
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
