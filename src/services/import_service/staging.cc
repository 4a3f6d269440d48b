#include "services/import_service/staging.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "ulid/ulid.h"

namespace vespolin::services::import_staging {

namespace fs = std::filesystem;

StagedCopy::StagedCopy(StagedCopy&& other) noexcept
    : files_(other.files_), folder_(std::exchange(other.folder_, {})), file_(std::move(other.file_)) {}

StagedCopy::~StagedCopy() {
  if (folder_.empty()) return;
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

Result<void> StagedCopy::move_to(const fs::path& item_dir) {
  VESPOLIN_TRY(files_->rename(folder_, item_dir));
  folder_.clear();
  file_ = item_dir / file_.filename();
  return {};
}

BatchList::~BatchList() {
  if (!fd_.valid()) return;
  std::error_code ignored;
  fs::remove(path_, ignored);
}

Result<std::string> BatchList::next_id() {
  if (written_.empty()) VESPOLIN_TRY(write_block());
  std::string id = std::move(written_.back());
  written_.pop_back();
  return id;
}

Result<void> BatchList::write_block() {
  auto failed = [&] { return AppError::from_errno(errno, path_.string()); };
  if (!fd_.valid()) {
    io::UniqueFd list(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644));
    if (!list.valid()) return failed();
    // The list's own name must be on disk before any folder it names.
    io::UniqueFd files(::open(path_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    Result<void> synced = files.valid() ? files_.sync(files.get(), path_.string()) : failed();
    if (!synced) {
      std::error_code ignored;
      fs::remove(path_, ignored);
      return synced;
    }
    fd_ = std::move(list);
  }
  std::vector<std::string> ids(block_);
  std::string lines = torn_ ? "\n" : "";
  for (std::string& id : ids) {
    id = ulid::generate();
    lines += id + "\n";
  }
  Result<void> written = files_.write_all(fd_.get(), lines, path_.string());
  torn_ = !written;
  VESPOLIN_TRY(written);
  VESPOLIN_TRY(files_.sync_data(fd_.get(), path_.string()));
  // Handed out from the back: in the order in which they were made.
  written_.assign(ids.rbegin(), ids.rend());
  return {};
}

Result<fs::path> make_import_folder(const library::Library& library) {
  const fs::path folder = library.new_import_folder();
  std::error_code error;
  fs::create_directory(folder.parent_path(), error);
  if (!error) fs::create_directory(folder, error);
  if (error) return AppError::io(folder.string() + ": " + error.message());
  return folder;
}

Result<StagedSource> stage(const library::Library& library, const fs::path& source) {
  VESPOLIN_TRY_ASSIGN(examined, import_source::examine(source));
  VESPOLIN_TRY(library::check_path_component(examined.item.file_name));
  VESPOLIN_TRY_ASSIGN(folder, make_import_folder(library));
  StagedCopy copy(library.files(), folder, folder / examined.item.file_name);
  VESPOLIN_TRY(library.files().copy_to_new_file(source, copy.file()));
  VESPOLIN_TRY(import_source::read_content(copy.file(), examined));
  return StagedSource{std::move(examined), std::move(copy)};
}

}  // namespace vespolin::services::import_staging
