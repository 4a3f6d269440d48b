#include "services/import_service/staging.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "services/file_copy.h"

namespace vespolin::services::import_staging {

namespace fs = std::filesystem;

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

BatchList::~BatchList() {
  if (!fd_.valid()) return;
  std::error_code ignored;
  fs::remove(path_, ignored);
}

Result<void> BatchList::add(std::string_view id) {
  auto failed = [&] { return AppError::from_errno(errno, path_.string()); };
  if (!fd_.valid()) {
    platform::UniqueFd list(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644));
    if (!list.valid()) return failed();
    // The list's own name must be on disk before any folder it names.
    platform::UniqueFd files(::open(path_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!files.valid() || ::fsync(files.get()) != 0) {
      AppError error = failed();
      std::error_code ignored;
      fs::remove(path_, ignored);
      return error;
    }
    fd_ = std::move(list);
  }
  const std::string line = std::string(id) + "\n";
  const ssize_t written = ::write(fd_.get(), line.data(), line.size());
  if (written < 0 || ::fdatasync(fd_.get()) != 0) return failed();
  if (static_cast<size_t>(written) != line.size()) return AppError::io(path_.string() + ": short write");
  return {};
}

Result<StagedSource> stage(const library::Library& library, const fs::path& source) {
  VESPOLIN_TRY_ASSIGN(examined, import_source::examine(source));
  VESPOLIN_TRY(library::check_path_component(examined.item.file_name));
  const fs::path folder = library.new_import_folder();
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return AppError::io(folder.string() + ": " + error.message());
  StagedCopy copy(folder, folder / examined.item.file_name);
  VESPOLIN_TRY(file_copy::copy_to_new_file(source, copy.file()));
  VESPOLIN_TRY(import_source::read_content(copy.file(), examined));
  return StagedSource{std::move(examined), std::move(copy)};
}

}  // namespace vespolin::services::import_staging
