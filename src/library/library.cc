/*
 * Creates and opens library folders, builds the paths inside them and clears up after interrupted
 * imports. Opening checks the metadata file first, then takes the lock, then opens the catalogue,
 * and a Library exists only once all three succeeded. Names and ids pass check_path_component
 * before they become part of a path. The folder identity kept by the lock later tells whether the
 * root path still leads to the folder that was opened. Clearing up asks the catalogue which items
 * of a batch were recorded and deletes the folders of the rest.
 */
#include "library/library.h"

#include <sys/stat.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "io/files.h"
#include "json/decode.h"
#include "repository/backfill.h"
#include "repository/items.h"
#include "ulid/ulid.h"

namespace vespolin::library {
namespace {

constexpr std::string_view kImportFolderPrefix = ".importing-";
// Begins with the prefix above, so a test for that one matches batch lists as well; telling them
// apart takes this longer one.
constexpr std::string_view kImportBatchListPrefix = ".importing-batch-";

// Takes an object with both fields, in which other fields are ignored, or an array of exactly two
// values in the order version, creation time, such as [1, 1700000000]. For an object, both fields
// must be present before either is decoded, so a missing field is reported ahead of a wrong type.
json::Decoded<LibraryMeta> meta_from_json(const json::Value& value) {
  LibraryMeta meta;
  if (value.is_object()) {
    auto version = value.find("format_version");
    if (version == value.end()) return json::DecodeError{"missing field `format_version`", &value};
    auto created = value.find("created_at");
    if (created == value.end()) return json::DecodeError{"missing field `created_at`", &value};
    VESPOLIN_TRY_ASSIGN(format_version, json::as_u32(*version));
    VESPOLIN_TRY_ASSIGN(created_at, json::as_i64(*created));
    return LibraryMeta{format_version, created_at};
  }
  if (value.is_array()) {
    if (value.size() != 2) {
      return json::DecodeError{
          "invalid length " + std::to_string(value.size()) + ", expected struct LibraryMeta with 2 elements", &value};
    }
    VESPOLIN_TRY_ASSIGN(format_version, json::as_u32(value[0]));
    VESPOLIN_TRY_ASSIGN(created_at, json::as_i64(value[1]));
    return LibraryMeta{format_version, created_at};
  }
  return json::invalid_type(value, "struct LibraryMeta");
}

}  // namespace

std::string LibraryMeta::serialize() const {
  return "{\n  \"format_version\": " + std::to_string(format_version) +
         ",\n  \"created_at\": " + std::to_string(created_at) + "\n}";
}

Result<LibraryMeta> LibraryMeta::parse(std::string_view text) {
  auto meta = json::decode_text(text, meta_from_json);
  // decode_text has already added the position to the message, so the text alone is enough.
  if (!meta) return AppError::json(std::move(meta).error().message);
  return *meta;
}

int64_t now_epoch() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) {
    std::fputs("system clock before epoch\n", stderr);
    std::abort();
  }
  return std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

// Keeps a joined path inside its parent folder: the name must be a single component that is
// neither the folder itself nor the one above it. A NUL byte is refused because system calls would
// end the path there.
Result<void> check_path_component(std::string_view name) {
  bool bad = name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
             name.find('\0') != std::string_view::npos;
  if (bad) {
    std::string shown;
    // A NUL byte is shown as the two characters \0, so that it stays visible in the message.
    for (char c : name) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    return AppError::library("ライブラリ内のパスとして不正な名前です: " + shown);
  }
  return {};
}

// Folders that already exist are no error. The metadata file is written last: if a folder cannot
// be made, the file is not written by this call, and open refuses a root without one.
Result<void> make_folders(const std::filesystem::path& root, const LibraryMeta& meta, io::Files& files) {
  for (std::string_view name : kFolders) {
    const std::filesystem::path folder = root / name;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return AppError::io(folder.string() + ": " + error.message());
  }
  return files.replace_file(root / kMetaFileName, meta.serialize());
}

// Gives root, files or trash folder, id, file name. Nothing is looked up on disk, so the path need
// not exist and `trashed` must match where the item is.
Result<std::filesystem::path> item_file(const std::filesystem::path& root, std::string_view id, bool trashed,
                                        std::string_view file_name) {
  VESPOLIN_TRY(check_path_component(id));
  VESPOLIN_TRY(check_path_component(file_name));
  return root / (trashed ? kTrashFolder : kFilesFolder) / std::string(id) / std::string(file_name);
}

Result<std::filesystem::path> thumb_path(const std::filesystem::path& root, std::string_view id) {
  VESPOLIN_TRY(check_path_component(id));
  return root / kThumbsFolder / (std::string(id) + ".webp");
}

Result<Library> Library::create(const std::filesystem::path& root, io::Files& files) {
  std::error_code ignored;  // a failed test counts as nothing being there
  // Anything at the path counts, even an empty folder or a plain file, so nothing already there is
  // written into.
  if (std::filesystem::exists(root, ignored)) {
    return AppError::library(format_message("同名のフォルダが既に存在します: {}", {root.native()}));
  }
  VESPOLIN_TRY(make_folders(root, LibraryMeta{1, now_epoch()}, files));
  // Goes through the normal opening, so a new library is checked and locked just like an existing
  // one.
  VESPOLIN_TRY_ASSIGN(library, open(root, files));
  // Its items are all imported by this build, which records their excerpts and
  // positions: the one-time backfills have nothing to do.
  VESPOLIN_TRY(library.db().with_tx([](repository::Connection& connection) -> Result<void> {
    VESPOLIN_TRY(repository::backfill::mark_done(connection, repository::backfill::kTextMarker));
    return repository::backfill::mark_done(connection, repository::backfill::kGpsMarker);
  }));
  return library;
}

Result<Library> Library::open(const std::filesystem::path& root, io::Files& files) {
  std::filesystem::path meta_path = root / kMetaFileName;
  struct stat meta_status {};
  // Tested before reading so that a folder without the file gets this message rather than a plain
  // read error.
  if (::stat(meta_path.c_str(), &meta_status) != 0) {
    return AppError::library("Vespolin のライブラリではありません (vespolin.json が見つかりません): " + root.string());
  }
  VESPOLIN_TRY_ASSIGN(text, io::read_text_file(meta_path));
  VESPOLIN_TRY_ASSIGN(meta, LibraryMeta::parse(text));
  // Decided before the lock is taken and the catalogue opened, so a library of a newer format is
  // left untouched.
  if (meta.format_version >= 2) {
    return AppError::library("このライブラリはより新しいバージョンの Vespolin で作成されています");
  }
  // The lock comes before the catalogue, so the database is opened only by a holder of the lock.
  VESPOLIN_TRY_ASSIGN(lock, lock::LockFile::acquire(root));
  // On failure `lock` goes out of scope here and is released.
  VESPOLIN_TRY_ASSIGN(db, repository::Db::open(root / kCatalogueFileName));
  return Library(root, meta, std::move(lock), std::move(db), files);
}

bool Library::is_at(const std::filesystem::path& folder) const {
  // A folder that cannot be tested is no folder of this library.
  return FolderIdentity::of(folder) == lock_.folder();
}

// Compares device and inode rather than paths. A library moved away while open fails this test
// even if another folder now stands at the old path.
Result<void> Library::check_in_place() const {
  if (is_at(root_)) return {};
  return AppError::library(
      format_message("ライブラリのフォルダが開いたときの場所にありません。移動または名前の変更をした場合は新しい場所で"
                     "開き直してください: {}",
                     {root_.native()}));
}

// The id check matters most to callers that delete: an empty id would name the folder holding all
// items.
Result<std::filesystem::path> Library::item_dir(std::string_view id, bool trashed) const {
  VESPOLIN_TRY(check_path_component(id));
  return root_ / (trashed ? kTrashFolder : kFilesFolder) / std::string(id);
}

Result<std::filesystem::path> Library::item_file(std::string_view id, bool trashed, std::string_view file_name) const {
  return library::item_file(root_, id, trashed, file_name);
}

Result<std::filesystem::path> Library::thumb_path(std::string_view id) const { return library::thumb_path(root_, id); }

// Only makes up a name and creates nothing. The prefix is what lets remove_import_leftovers find
// the folder after an interrupted import.
std::filesystem::path Library::new_import_folder() const {
  return root_ / kFilesFolder / (std::string(kImportFolderPrefix) + ulid::generate());
}

std::filesystem::path Library::new_import_batch_list() const {
  return root_ / kFilesFolder / (std::string(kImportBatchListPrefix) + ulid::generate());
}

// The list holds one item id per line. True means that the list is dealt with and may go; false
// means that it is still needed, because it could not be read, the catalogue gave no answer or a
// folder could not be removed. Repeating the run does no harm, since recorded items are kept and
// removing a missing folder is no error.
bool Library::remove_uncommitted(const std::filesystem::path& batch_list) {
  auto text = io::read_file(batch_list);
  if (!text) return false;
  std::istringstream lines(*text);
  for (std::string id; std::getline(lines, id);) {
    auto dir = item_dir(id, false);
    // Skips lines that are no valid name, among them empty ones and "..", which would otherwise
    // lead remove_all to the wrong folder.
    if (!dir) continue;
    auto recorded =
        db_.with([&](repository::Connection& connection) { return repository::items::exists(connection, id); });
    // Without an answer the item may well be recorded, so its folder must stay.
    if (!recorded) return false;
    if (*recorded) continue;
    std::error_code error;
    std::filesystem::remove_all(*dir, error);
    if (error) return false;
  }
  return true;
}

// Deletes whatever still carries an import prefix, so it must not run while an import is using
// such a folder. Failures are not reported: an error while listing ends the loop, and what could
// not be removed is left for a later run.
void Library::remove_import_leftovers() {
  std::error_code error;
  for (std::filesystem::directory_iterator entries(root_ / kFilesFolder, error), end; !error && entries != end;
       entries.increment(error)) {
    const std::string name = entries->path().filename().native();
    if (!name.starts_with(kImportFolderPrefix)) continue;
    std::error_code ignored;
    // The items of a batch are handled before its list is deleted, as the list is what names them
    // here. When that fails, the list stays and the next run tries again.
    if (name.starts_with(kImportBatchListPrefix) && entries->is_regular_file(ignored) &&
        !remove_uncommitted(entries->path())) {
      continue;
    }
    std::filesystem::remove_all(entries->path(), ignored);
  }
}

}  // namespace vespolin::library
