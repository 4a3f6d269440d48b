// An open library: its folder, its meta file, its held lock and its database.
//
// Folder layout: vespolin.json (meta), vespolin.db (catalogue), .lock,
// files/<id>/<file name> (live items), trash/<id>/<file name> (trashed items),
// thumbs/<id>.webp, thumbs/.pending/<id> (a thumbnail still to be made, see
// services/item_service/thumbnail.h). Ids and file names come from the
// database; before any of them is joined into a path it is checked to be one
// plain path component, so a damaged or hostile row can never point outside
// the library.
//
// An import copies each file into files/.importing-<ulid>/ first, a name no item
// id can take, and renames that folder to files/<id>/ in the transaction that
// registers the item. Such a folder therefore never holds a registered item's
// file: one found while no import of the library runs is the leftover of an
// interrupted one. A new note is made the same way. Opening does not remove
// them: only the holder that knows no import of the library runs (the program's
// library slot, lodestow's own run) calls remove_import_leftovers().
// Files of one transaction share it, so before a folder is renamed its id is
// added to the batch's list files/.importing-batch-<ulid> (a file), removed once
// the transaction has committed or its folders are taken back: a listed id
// without a row is the folder of a batch that never committed.
// A permanent deletion keeps its ids in files/.deleting-<ulid> (a file) while it
// runs; see services/item_service/deletion_list.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "error.h"
#include "io/files.h"
#include "json/json.h"
#include "library/lock.h"
#include "repository/db.h"

namespace vespolin::library {

// The names under a library's root.
inline constexpr std::string_view kMetaFileName = "vespolin.json";
inline constexpr std::string_view kCatalogueFileName = "vespolin.db";
inline constexpr std::string_view kFilesFolder = "files";
inline constexpr std::string_view kThumbsFolder = "thumbs";
inline constexpr std::string_view kTrashFolder = "trash";
// Under kThumbsFolder: the marks of thumbnails still to be made.
inline constexpr std::string_view kPendingThumbsFolder = ".pending";
// The item, thumbnail and trash folders: made with a new library.
inline constexpr std::string_view kFolders[] = {kFilesFolder, kThumbsFolder, kTrashFolder};

// The content of vespolin.json.
struct LibraryMeta {
  uint32_t format_version = 1;
  int64_t created_at = 0;

  // The meta file's bytes: two-space indented JSON, no line break at the end.
  std::string serialize() const;
  // Reads the meta file's text strictly (object or [format_version, created_at]).
  static Result<LibraryMeta> parse(std::string_view text);

  bool operator==(const LibraryMeta&) const = default;
};

// The current time in whole seconds since the Unix epoch (fraction cut off).
int64_t now_epoch();

// Succeeds when `name` can be joined into a path as one component: not empty,
// not "." or "..", without "/" and without NUL.
Result<void> check_path_component(std::string_view name);

// Makes the folders of a library at `root` (with missing parents; existing ones
// stay) and writes its meta file (replaced whole). The catalogue comes with the
// first open. The meta file is written through `files`.
Result<void> make_folders(const std::filesystem::path& root, const LibraryMeta& meta,
                          io::Files& files = io::Files::system());

// root/files/<id>/<file name>, or root/trash/<id>/<file name> when trashed, for
// a library's root whether it is open or not.
Result<std::filesystem::path> item_file(const std::filesystem::path& root, std::string_view id, bool trashed,
                                        std::string_view file_name);
// root/thumbs/<id>.webp, for a library's root whether it is open or not.
Result<std::filesystem::path> thumb_path(const std::filesystem::path& root, std::string_view id);

class Library {
 public:
  // Makes a new library at `root`, which must not exist yet ("同名のフォルダが既に
  // 存在します: {}" otherwise): its folders, a meta file of format version 1 created
  // now, then opens it, which makes the catalogue, and marks its one-time backfills
  // done (see services/backfill.h). The meta file is written through `files`.
  static Result<Library> create(const std::filesystem::path& root, io::Files& files = io::Files::system());
  // Opens the library folder `root`: meta file, lock, database (in this order).
  // It changes no file of the library besides the lock and the database, so it
  // is harmless while the same library is open elsewhere in this process. A
  // failure after the lock was taken releases it again. The services write the
  // library's files through `files`, which must outlive the library.
  static Result<Library> open(const std::filesystem::path& root, io::Files& files = io::Files::system());

  Library(Library&&) noexcept = default;
  Library& operator=(Library&&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // Whether `folder` is this library's folder, under this or another spelling,
  // or the path it was moved or renamed to.
  bool is_at(const std::filesystem::path& folder) const;
  // Whether root() still names this library's folder. A folder moved or renamed
  // while open is no longer where its paths point: nothing may be written under
  // root() then, which would make a stray folder at the old place. Fails with
  // AppError::Library, naming root(), when the folder is not in place.
  Result<void> check_in_place() const;
  const LibraryMeta& meta() const { return meta_; }
  repository::Db& db() { return db_; }
  io::Files& files() const { return *files_; }

  // root/files/<id>, or root/trash/<id> when trashed.
  Result<std::filesystem::path> item_dir(std::string_view id, bool trashed) const;
  // root/files/<id>/<file name>, or the same under trash/.
  Result<std::filesystem::path> item_file(std::string_view id, bool trashed, std::string_view file_name) const;
  // root/thumbs/<id>.webp.
  Result<std::filesystem::path> thumb_path(std::string_view id) const;

  // A new path root/files/.importing-<ulid> for an import's copy; not created here.
  std::filesystem::path new_import_folder() const;
  // A new path root/files/.importing-batch-<ulid> for an import batch's list of
  // ids; not created here.
  std::filesystem::path new_import_batch_list() const;
  // Removes files/<id> of every id in a batch list that no item row has, then
  // the list, and every files/.importing-* folder with its content. Only for a
  // caller that knows no import of this library runs or can start meanwhile
  // (see above). A folder that cannot be removed stays, and so does a list that
  // cannot be read or whose ids cannot be looked up.
  void remove_import_leftovers();

 private:
  Library(std::filesystem::path root, LibraryMeta meta, lock::LockFile lock, repository::Db db, io::Files& files)
      : root_(std::move(root)), meta_(meta), lock_(std::move(lock)), db_(std::move(db)), files_(&files) {}

  // Removes files/<id> of each id in `batch_list` that no item row has; false
  // when the list cannot be read, a row cannot be looked up or a folder removed.
  bool remove_uncommitted(const std::filesystem::path& batch_list);

  std::filesystem::path root_;
  LibraryMeta meta_;
  // Declared before db_ so that it is released after it: database closed, then lock deleted.
  lock::LockFile lock_;
  repository::Db db_;
  io::Files* files_;
};

}  // namespace vespolin::library
