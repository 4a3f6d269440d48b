// A downloaded body on disk for the file import to read. Each one lives in a
// folder of its own, "<system temporary folder>/vespolin-dl-<ulid>", made with
// access for this process's user only (other users must not read what was
// downloaded) and owned by the object: the folder goes, with its content, when
// the object is destroyed, on success and on failure alike.
#pragma once

#include <filesystem>
#include <string_view>

#include "error.h"

namespace vespolin::services::download {

class TemporaryDownload {
 public:
  // Creates a new folder and writes `body` into it as a new file named
  // `file_name` fitted to the file system's name length (fit_file_name).
  // `file_name` must be one path component, else a Library error. A folder or
  // file failure is an Io error and leaves nothing behind.
  static Result<TemporaryDownload> write(std::string_view file_name, std::string_view body);

  TemporaryDownload(TemporaryDownload&& other) noexcept;
  TemporaryDownload& operator=(TemporaryDownload&& other) noexcept;
  TemporaryDownload(const TemporaryDownload&) = delete;
  TemporaryDownload& operator=(const TemporaryDownload&) = delete;
  // Removes the folder with its content; a failure to remove it is ignored.
  ~TemporaryDownload();

  const std::filesystem::path& folder() const { return folder_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  explicit TemporaryDownload(std::filesystem::path folder) : folder_(std::move(folder)) {}
  void remove();

  std::filesystem::path folder_;
  std::filesystem::path file_;
};

}  // namespace vespolin::services::download
