// The import's own copy of a source file, made before its item is registered.
//
// The copy lives in a new folder files/.importing-<ulid>/ of the library (see
// library.h): a process killed before the item's transaction commits leaves a
// folder that the next open removes, never one that looks like an item's. What
// the import records (size, hash, image facts, text) is read from this copy, so
// it describes the stored file even when the source changes meanwhile.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "error.h"
#include "io/files.h"
#include "io/unique_fd.h"
#include "library/library.h"
#include "services/import_service/source.h"

namespace vespolin::services::import_staging {

// Owns the import folder and the copy in it: both are removed when the object
// goes without having been moved into place.
class StagedCopy {
 public:
  StagedCopy(io::Files& files, std::filesystem::path folder, std::filesystem::path file)
      : files_(&files), folder_(std::move(folder)), file_(std::move(file)) {}
  StagedCopy(StagedCopy&& other) noexcept;
  StagedCopy& operator=(StagedCopy&&) = delete;
  ~StagedCopy();

  const std::filesystem::path& file() const { return file_; }

  // Renames the folder to `item_dir` (files/<id>), which must not exist yet.
  // From then on the folder is the item's, no longer this object's.
  // AppError::Io when the rename fails (the folder stays this object's).
  Result<void> move_to(const std::filesystem::path& item_dir);

 private:
  io::Files* files_;
  std::filesystem::path folder_;  // empty once moved into place or moved from
  std::filesystem::path file_;
};

// A batch's list of the ids it gives to items, whose folders it moves into
// files/ (see library.h). The list hands the ids out, and each is on disk before
// it is handed out, so before its folder is renamed: the next open can take back
// the folders of a batch that never committed. Ids are written and flushed a
// block at a time, since a flush per file costs more than the rest of recording
// a small file; an id written but never handed out names no folder. The list is
// made with the first block and removed when the object goes: once the batch has
// committed or its folders have been taken back.
class BatchList {
 public:
  // `block`: the ids each write puts on disk ahead of their use (at least one).
  BatchList(io::Files& files, std::filesystem::path path, size_t block)
      : files_(files), path_(std::move(path)), block_(std::max<size_t>(block, 1)) {}
  BatchList(const BatchList&) = delete;
  BatchList& operator=(const BatchList&) = delete;
  ~BatchList();

  // A new item id, already listed on disk. AppError::Io when the list cannot be
  // made, written or flushed.
  Result<std::string> next_id();

 private:
  Result<void> write_block();

  io::Files& files_;
  std::filesystem::path path_;
  size_t block_;
  // The last block was cut off part way: the next one starts on a new line.
  bool torn_ = false;
  io::UniqueFd fd_;
  std::vector<std::string> written_;  // listed ids not handed out yet, the next one last
};

struct StagedSource {
  import_source::ExaminedSource examined;
  StagedCopy copy;
};

// A new, empty import folder of `library`, making files/ when the user removed
// it, but no folder above it: a library moved meanwhile is not made again at its
// old place. AppError::Io when it cannot be made.
Result<std::filesystem::path> make_import_folder(const library::Library& library);

// Examines `source`, copies it under its own name into a new import folder of
// `library` (make_import_folder) and reads the copy's content. Errors: those of
// import_source::examine and import_source::read_content; AppError::Io when
// the folder or the copy cannot be made. A failure leaves no folder behind.
Result<StagedSource> stage(const library::Library& library, const std::filesystem::path& source);

}  // namespace vespolin::services::import_staging
