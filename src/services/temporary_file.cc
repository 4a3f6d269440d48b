/*
 * Puts a body into a new private folder and ties that folder's life to one object. An empty
 * folder_ means the object owns nothing; moves and remove() leave that state behind, so the folder
 * has a single owner at a time.
 */
#include "services/temporary_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "io/files.h"
#include "library/library.h"
#include "net/download_name.h"
#include "ulid/ulid.h"

namespace vespolin::services::temporary_file {

Result<TemporaryFile> TemporaryFile::write(std::string_view folder_prefix, std::string_view file_name,
                                           std::string_view body) {
  std::string stored_name = net::download::fit_file_name(file_name);
  // Checks the fitted name, since that is the one joined to the folder path.
  VESPOLIN_TRY(library::check_path_component(stored_name));
  std::error_code error;
  std::filesystem::path temporary_root = std::filesystem::temp_directory_path(error);
  if (error) return AppError::io(error.message());
  std::filesystem::path folder = temporary_root / (std::string(folder_prefix) + ulid::generate());
  // A fresh name and an exclusive mkdir: an existing folder, or a link planted
  // under this name, is never written into.
  if (::mkdir(folder.c_str(), 0700) != 0) return AppError::from_errno(errno, "mkdir " + folder.string());
  // From here the folder has an owner: if write_new_file fails, the early return destroys
  // `written` and the folder with it.
  TemporaryFile written(std::move(folder));
  written.file_ = written.folder_ / stored_name;
  VESPOLIN_TRY(io::Files::system().write_new_file(written.file_, body));
  return written;
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : folder_(std::move(other.folder_)), file_(std::move(other.file_)) {
  // A moved-from path has an unspecified value; if it kept its text, the destructor of `other`
  // would delete the folder now owned here.
  other.folder_.clear();
  other.file_.clear();
}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
  if (this != &other) {
    // The old folder goes before its path is overwritten, or nothing would remember to delete it.
    remove();
    folder_ = std::move(other.folder_);
    file_ = std::move(other.file_);
    other.folder_.clear();
    other.file_.clear();
  }
  return *this;
}

TemporaryFile::~TemporaryFile() { remove(); }

void TemporaryFile::remove() {
  if (folder_.empty()) return;
  // The error_code overload reports failures without throwing, which matters in the destructor and
  // the noexcept assignment.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
  folder_.clear();
  file_.clear();
}

}  // namespace vespolin::services::temporary_file
