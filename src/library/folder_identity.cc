/*
 * Reads a folder's device and inode, by path or by open descriptor, through one shared check that
 * turns anything but a folder into none.
 */
#include "library/folder_identity.h"

#include <sys/stat.h>

namespace vespolin::library {
namespace {

// With stat following links, a link to a folder passes this test as the folder itself.
std::optional<FolderIdentity> identity_of(const struct stat& status) {
  if (!S_ISDIR(status.st_mode)) return std::nullopt;
  return FolderIdentity{status.st_dev, status.st_ino};
}

}  // namespace

std::optional<FolderIdentity> FolderIdentity::of(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return identity_of(status);
}

std::optional<FolderIdentity> FolderIdentity::of_open(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return identity_of(status);
}

}  // namespace vespolin::library
