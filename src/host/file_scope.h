// The folders that the page's local-file URLs may read, and the opening of a
// file named by such a URL.
//
// A URL's path is the file's absolute path with each segment percent-encoded.
// It is refused before touching the disk when a decoded segment is empty, "." or
// ".." (also when written with encoded dots) or holds "/" or NUL, and when it
// does not name a path below an allowed folder. The file is then opened and judged by what was opened: it must be a
// regular file whose real path, compared component by component, lies under an allowed folder. So a symbolic link out
// of a folder, a folder that was swapped for a link after the check, or a sibling named "files-old" never gets through.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <vector>

#include "error.h"
#include "io/unique_fd.h"
#include "platform/host.h"

namespace vespolin::host {

struct OpenedFile {
  io::UniqueFd fd;
  uint64_t size = 0;
  std::filesystem::path real_path;
};

// Decodes the path of a local-file URL into an absolute path; fails (invalid_input)
// on the segment rules above or on a malformed percent escape.
Result<std::filesystem::path> decode_file_url_path(std::string_view url_path);

class FolderScope : public platform::LocalFileScope {
 public:
  // Allows `folder` (resolved to its real path; it need not exist yet) and everything below it.
  Result<void> allow_directory(const std::filesystem::path& folder) override;

  // Opens the file named by a local-file URL's path for reading. Fails (invalid_input)
  // when the path is refused or the file lies outside every allowed folder, (io) when
  // it cannot be opened or is not a regular file.
  Result<OpenedFile> open(std::string_view url_path) const;

 private:
  // An allowed folder as it was named and as it resolved when it was allowed.
  struct Folder {
    std::filesystem::path given;
    std::filesystem::path real;
  };

  // Whether `path`, as written, names something below an allowed folder.
  bool names_allowed_folder(const std::filesystem::path& path) const;
  // Whether a resolved path lies below the real path of an allowed folder.
  bool is_allowed(const std::filesystem::path& real_path) const;

  mutable std::mutex mutex_;
  std::vector<Folder> folders_;
};

}  // namespace vespolin::host
