/*
 * Writes, finds and reads back the lists of ids that record deletions under way. The writer and
 * the finder share a folder and a name prefix, and the writer and the reader share the format of
 * one id a line. A list's path is returned only once its content and its folder entry have been
 * flushed, so a caller must wait for that before deleting files.
 */
#include "services/item_service/deletion_list.h"

#include <fcntl.h>

#include <cerrno>
#include <sstream>
#include <string_view>
#include <system_error>

#include "io/files.h"
#include "io/unique_fd.h"
#include "ulid/ulid.h"

namespace vespolin::services::item_service {
namespace {

constexpr std::string_view kListPrefix = ".deleting-";

}  // namespace

Result<std::filesystem::path> write_deletion_list(const library::Library& library,
                                                  const std::vector<std::string>& ids) {
  const std::filesystem::path list =
      library.root() / library::kFilesFolder / (std::string(kListPrefix) + ulid::generate());
  std::string lines;
  // Nothing is escaped, so an id must hold no line break: it would be read back as two.
  for (const std::string& id : ids) lines += id + "\n";
  VESPOLIN_TRY_ASSIGN(fd, io::create_new_file(list, 0644));
  // No error but no descriptor either means that the name is already taken.
  if (!fd.valid()) return AppError::from_errno(EEXIST, list.native());
  io::Files& files = library.files();
  // Gathers every failure after the creation into one result, so the unfinished list is removed in
  // one place.
  Result<void> written = [&]() -> Result<void> {
    VESPOLIN_TRY(files.write_all(fd.get(), lines, list.native()));
    VESPOLIN_TRY(files.sync(fd.get(), list.native()));
    // The list's name must be on disk, too, before any file it names goes.
    io::UniqueFd folder(::open(list.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return AppError::from_errno(errno, list.parent_path().native());
    return files.sync(folder.get(), list.native());
  }();
  if (!written) {
    std::error_code ignored;
    std::filesystem::remove(list, ignored);
    return std::move(written).error();
  }
  return list;
}

std::vector<std::filesystem::path> deletion_lists(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> lists;
  std::error_code error;
  for (std::filesystem::directory_iterator entries(root / library::kFilesFolder, error), end; !error && entries != end;
       entries.increment(error)) {
    std::error_code ignored;
    if (entries->path().filename().native().starts_with(kListPrefix) && entries->is_regular_file(ignored)) {
      lists.push_back(entries->path());
    }
  }
  return lists;
}

Result<std::vector<std::string>> read_deletion_list(const std::filesystem::path& list) {
  VESPOLIN_TRY_ASSIGN(text, io::read_file(list));
  std::vector<std::string> ids;
  std::istringstream lines(text);
  // A last line without a line break still counts: "a\nb" gives a and b, and an empty file gives
  // no ids.
  for (std::string id; std::getline(lines, id);) ids.push_back(std::move(id));
  return ids;
}

}  // namespace vespolin::services::item_service
