#include "services/note_service/editing.h"

#include <system_error>

#include "io/files.h"
#include "media/hashing.h"
#include "repository/items.h"
#include "services/import_service/staging.h"
#include "services/item_folder.h"
#include "services/item_service/browse.h"
#include "services/item_service/full_text.h"
#include "services/note_service/text_rules.h"
#include "text/text.h"

namespace vespolin::services::note_service {
namespace {

using repository::Connection;

constexpr std::string_view kUntitled = "無題";
constexpr std::string_view kNoteExtension = "md";

// The note's row, but for its id.
model::Item new_note(std::string_view title) {
  std::string_view trimmed = text::trim_white_space(title);
  std::string display_name(trimmed.empty() ? kUntitled : trimmed);
  int64_t now = library::now_epoch();
  model::Item item;
  item.file_name = sanitize_file_name(display_name, 1 + kNoteExtension.size()) + "." + std::string(kNoteExtension);
  item.display_name = std::move(display_name);
  item.ext = std::string(kNoteExtension);
  item.kind = model::ItemKind::Note;
  item.size = 0;
  item.excerpt = "";
  item.imported_at = now;
  item.modified_at = now;
  item.created_at = now;
  return item;
}

// A new import folder holding the empty note file `file_name`.
Result<import_staging::StagedCopy> stage_note_file(const library::Library& library, std::string_view file_name) {
  VESPOLIN_TRY_ASSIGN(folder, import_staging::make_import_folder(library));
  import_staging::StagedCopy note(library.files(), folder, folder / file_name);
  VESPOLIN_TRY(library.files().write_new_file(note.file(), ""));
  return note;
}

// The path of an editable item's file, where it really is.
Result<std::filesystem::path> file_of(const library::Library& library, const model::Item& item) {
  return item_folder::find_file(library.root(), item_folder::recorded_file(item));
}

// The size a row gives while its file is being replaced. The refresh after
// opening and the check's refresh read again a file whose status differs from
// its row; a new text of the old length written within the row's second would
// not differ, so a crash before the row records it would leave the row behind
// its file for good. No file has this size: whatever the file holds after a
// crash, the next refresh reads it and brings the row to its text.
constexpr int64_t kSizeOfNoFile = -1;

Result<void> set_size(library::Library& library, std::string_view id, int64_t size) {
  return library.db().with_tx(
      [&](Connection& connection) { return repository::items::set_size(connection, id, size); });
}

Result<void> check_size(const std::filesystem::path& file) {
  std::error_code error;
  uintmax_t size = std::filesystem::file_size(file, error);
  if (error) return AppError::io(file.native() + ": " + error.message());
  if (size > kMaxEditableBytes) {
    return AppError::invalid_input(format_message("ファイルが大きすぎて内部エディタで開けません (上限 {} MiB)",
                                                  {std::to_string(kMaxEditableBytes / (1024 * 1024))}));
  }
  return {};
}

}  // namespace

Result<model::Item> get_editable(library::Library& library, std::string_view id) {
  VESPOLIN_TRY_ASSIGN(item, item_service::require_item(library, id));
  if (!is_editable_extension(item.ext)) return AppError::invalid_input("内部エディタで開けない種別です");
  return item;
}

Result<model::Item> create(library::Library& library, std::string_view title, const std::vector<std::string>& tag_ids) {
  model::Item item = new_note(title);
  VESPOLIN_TRY_ASSIGN(note, stage_note_file(library, item.file_name));
  VESPOLIN_TRY_ASSIGN(hash, media::hashing::blake3_file_hex(note.file()));
  import_staging::BatchList ids(library.files(), library.new_import_batch_list(), 1);
  VESPOLIN_TRY_ASSIGN(id, ids.next_id());
  item.id = std::move(id);
  VESPOLIN_TRY_ASSIGN(item_dir, library.item_dir(item.id, false));
  auto recorded = library.db().with_tx([&](Connection& connection) -> Result<void> {
    VESPOLIN_TRY(repository::items::insert(connection, item, hash, ""));
    VESPOLIN_TRY(repository::items::add_tags(connection, item.id, tag_ids));
    return note.move_to(item_dir);
  });
  if (!recorded) {
    // The folder is moved before the commit, which can still fail.
    std::error_code ignored;
    std::filesystem::remove_all(item_dir, ignored);
    return std::move(recorded).error();
  }
  return item;
}

Result<std::string> read(library::Library& library, std::string_view id) {
  VESPOLIN_TRY_ASSIGN(item, get_editable(library, id));
  VESPOLIN_TRY_ASSIGN(file, file_of(library, item));
  VESPOLIN_TRY(check_size(file));
  VESPOLIN_TRY_ASSIGN(content, io::read_file(file));
  if (!text::is_valid_utf8(content)) return AppError::invalid_input("テキストとして開けないファイルです");
  return content;
}

Result<void> write(library::Library& library, std::string_view id, std::string_view content) {
  VESPOLIN_TRY_ASSIGN(item, get_editable(library, id));
  if (item.trashed_at) return AppError::invalid_input("ゴミ箱内のファイルは編集できません");
  VESPOLIN_TRY_ASSIGN(file, file_of(library, item));
  VESPOLIN_TRY(set_size(library, item.id, kSizeOfNoFile));
  if (Result<void> replaced = library.files().replace_file(file, content); !replaced) {
    // The file keeps its old text, which the row describes again.
    (void)set_size(library, item.id, item.size);
    return replaced;
  }
  VESPOLIN_TRY_ASSIGN(hash, media::hashing::blake3_file_hex(file));
  int64_t now = library::now_epoch();
  return library.db().with_tx([&](Connection& connection) -> Result<void> {
    VESPOLIN_TRY(repository::items::touch_content(connection, item.id, static_cast<int64_t>(content.size()), hash,
                                                  make_excerpt(content), now));
    return item_service::rewrite_fts(connection, item, content);
  });
}

}  // namespace vespolin::services::note_service
