/*
 * Plants items in a library without going through an import, and reads back what the database
 * holds about them. put_item writes the file first, then derives the row from it, so size, hash
 * and modification time agree between disk and database. The readers query the database directly,
 * so they show what was stored and not what the caller passed in.
 */
#include "support/item_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "media/hashing.h"
#include "repository/items.h"
#include "services/note_service/text_rules.h"
#include "support/must.h"
#include "support/temp_dir.h"
#include "text/path_names.h"

namespace vespolin::test_support {

std::filesystem::path item_path(const library::Library& library, const ItemOnDisk& item) {
  return must(library.item_file(item.id, item.trashed, item.file_name));
}

void set_modified_time(const std::filesystem::path& file, int64_t seconds) {
  // The first entry is the access time and the second the modification time, both on a whole
  // second.
  timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

model::Item put_item(library::Library& library, const ItemOnDisk& spec) {
  std::filesystem::path file = item_path(library, spec);
  write_file(file, spec.content);
  // This has to follow the write, which itself moves the modification time.
  set_modified_time(file, kStoredTime);
  model::Item item;
  item.id = spec.id;
  item.display_name = std::string(text::path_names::file_stem(spec.file_name));
  item.file_name = spec.file_name;
  item.ext = std::string(text::path_names::file_extension(spec.file_name).value_or(""));
  item.kind = spec.kind;
  item.size = static_cast<int64_t>(spec.content.size());
  item.imported_at = kStoredTime;
  item.modified_at = kStoredTime;
  item.created_at = kStoredTime;
  // Only these items get an excerpt and a full-text body; for others the body is inserted empty.
  bool text = spec.kind == model::ItemKind::Note || services::note_service::is_editable_extension(item.ext);
  if (text) item.excerpt = services::note_service::make_excerpt(spec.content);
  // Hashing the file on disk, not the string in memory, ties the row to what was really written.
  std::string hash = must(media::hashing::blake3_file_hex(file));
  auto inserted = library.db().with_tx([&](repository::Connection& c) -> Result<void> {
    VESPOLIN_TRY(repository::items::insert(c, item, hash, text ? spec.content : ""));
    if (!spec.trashed) return {};
    // The row is inserted first and then marked as trashed, both in one transaction.
    VESPOLIN_TRY(repository::items::set_trashed(c, {spec.id}, kStoredTime));
    return {};
  });
  EXPECT_TRUE(inserted) << inserted.error().display();
  // The returned item is built in memory, not read back, so the trash time set in the database is
  // repeated here.
  if (spec.trashed) item.trashed_at = kStoredTime;
  return item;
}

model::Item stored_item(library::Library& library, const std::string& id) {
  auto item = must(library.db().with([&](repository::Connection& c) { return repository::items::get(c, id); }));
  if (!item) throw std::runtime_error("no item " + id);
  return *item;
}

std::string stored_hash(library::Library& library, const std::string& id) {
  // An item without a row gives an empty string here, whereas stored_item throws.
  return must(library.db().with([&](repository::Connection& c) {
           return c.query_first<std::string>("SELECT content_hash FROM items WHERE id = ?1", {id},
                                             [](const repository::Row& row) { return row.text(0); });
         }))
      .value_or("");
}

std::vector<StoredFile> stored_files(library::Library& library) {
  return must(library.db().with([](repository::Connection& c) {
    // The column order must match the indexes read below; the trashed test comes back as an
    // integer, 0 or 1.
    return c.query<StoredFile>("SELECT id, file_name, kind, trashed_at IS NOT NULL, size, content_hash FROM items", {},
                               [](const repository::Row& row) -> Result<StoredFile> {
                                 VESPOLIN_TRY_ASSIGN(id, row.text(0));
                                 VESPOLIN_TRY_ASSIGN(file_name, row.text(1));
                                 VESPOLIN_TRY_ASSIGN(kind, row.text(2));
                                 VESPOLIN_TRY_ASSIGN(trashed, row.integer(3));
                                 VESPOLIN_TRY_ASSIGN(size, row.integer(4));
                                 VESPOLIN_TRY_ASSIGN(content_hash, row.text(5));
                                 return StoredFile{id,           file_name, model::kind_from_stored(kind),
                                                   trashed != 0, size,      content_hash};
                               });
  }));
}

void execute_sql(library::Library& library, const std::string& sql) {
  auto done = library.db().with_tx([&](repository::Connection& c) { return c.execute_batch(sql); });
  ASSERT_TRUE(done) << done.error().display();
}

std::vector<std::string> search(library::Library& library, const std::string& term) {
  return must(library.db().with([&](repository::Connection& c) {
    // The added double quotes make the term one phrase, so words such as OR are searched for and
    // not taken as operators. The term itself must hold no double quote. The map table turns
    // full-text row ids into item ids.
    return c.query<std::string>(
        "SELECT m.item_id FROM items_fts f JOIN items_fts_map m ON m.rowid = f.rowid WHERE items_fts MATCH ?1 "
        "ORDER BY m.item_id",
        {"\"" + term + "\""}, [](const repository::Row& row) { return row.text(0); });
  }));
}

}  // namespace vespolin::test_support
