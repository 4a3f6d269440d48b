// A file that the import reads from the system's temporary folder: a downloaded
// body, a pasted image. Each one lives in a folder of its own,
// "<system temporary folder>/<prefix><ulid>", made with access for this
// process's user only (other users must not read what was downloaded or pasted)
// and owned by the object: the folder goes, with its content, when the object is
// destroyed, on success and on failure alike.
#pragma once

#include <filesystem>
#include <string_view>

#include "error.h"

namespace vespolin::services::temporary_file {

class TemporaryFile {
 public:
  // Creates a new folder named `folder_prefix` followed by a new ULID and writes
  // `body` into it as a new file named `file_name` fitted to the file system's
  // name length (net::download::fit_file_name). `file_name` must be one path
  // component, else a Library error. A folder or file failure is an Io error and
  // leaves nothing behind.
  static Result<TemporaryFile> write(std::string_view folder_prefix, std::string_view file_name, std::string_view body);

  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&& other) noexcept;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  // Removes the folder with its content; a failure to remove it is ignored.
  ~TemporaryFile();

  const std::filesystem::path& folder() const { return folder_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  explicit TemporaryFile(std::filesystem::path folder) : folder_(std::move(folder)) {}
  void remove();

  std::filesystem::path folder_;
  std::filesystem::path file_;
};

}  // namespace vespolin::services::temporary_file
