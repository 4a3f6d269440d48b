// Which folder a path names: its device and inode. The same under every spelling
// of its path, and it stays with the folder when the folder is moved or renamed,
// while a folder made anew at the old path gets another one.
#pragma once

#include <sys/types.h>

#include <compare>
#include <filesystem>
#include <optional>

namespace vespolin::library {

struct FolderIdentity {
  dev_t device = 0;
  ino_t inode = 0;

  auto operator<=>(const FolderIdentity&) const = default;

  // The folder that `path` names now (symbolic links followed); none when its
  // status cannot be read or it is no folder.
  static std::optional<FolderIdentity> of(const std::filesystem::path& path);
  // The folder open as `fd`; none when its status cannot be read or it is no folder.
  static std::optional<FolderIdentity> of_open(int fd);
};

}  // namespace vespolin::library
