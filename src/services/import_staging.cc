/*
 * Copies a source file into a new folder of its own and hands it over with what was learned about
 * it. stage examines the source and checks its name, then copies it and reads the content from the
 * copy. The StagedCopy owns the folder and deletes it when destroyed, unless move_to has renamed
 * it to the item's folder.
 */
#include "services/import_staging.h"

#include <system_error>

#include "services/file_copy.h"

namespace vespolin::services::import_staging {

namespace fs = std::filesystem;

// exchange leaves other.folder_ empty, so only the new object deletes the folder.
StagedCopy::StagedCopy(StagedCopy&& other) noexcept
    : folder_(std::exchange(other.folder_, {})), file_(std::move(other.file_)) {}

StagedCopy::~StagedCopy() {
  if (folder_.empty()) return;
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

Result<void> StagedCopy::move_to(const fs::path& item_dir) {
  std::error_code error;
  fs::rename(folder_, item_dir, error);
  if (error) return AppError::io(item_dir.string() + ": " + error.message());
  folder_.clear();
  file_ = item_dir / file_.filename();
  return {};
}

Result<StagedSource> stage(const library::Library& library, const fs::path& source) {
  VESPOLIN_TRY_ASSIGN(examined, import_source::examine(source));
  VESPOLIN_TRY(library::check_path_component(examined.item.file_name));
  const fs::path folder = library.new_import_folder();
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return AppError::io(folder.string() + ": " + error.message());
  // From here a failed copy or read removes the folder on return.
  StagedCopy copy(folder, folder / examined.item.file_name);
  VESPOLIN_TRY(file_copy::copy_to_new_file(source, copy.file()));
  VESPOLIN_TRY(import_source::read_content(copy.file(), examined));
  return StagedSource{std::move(examined), std::move(copy)};
}

}  // namespace vespolin::services::import_staging
