#include "services/item_service/export.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "platform/unique_fd.h"
#include "services/item_service/browse.h"
#include "text/path_names.h"

namespace vespolin::services::item_service {
namespace {

// A target that was created empty and exclusively for this copy.
struct CreatedTarget {
  std::filesystem::path path;
  platform::UniqueFd fd;
};

// The number of the name each file name was last copied under in one export
// (1 for the name itself): the next copy of that name looks further on from
// there, not from the start again, since the names before it are all taken.
using LastNumbers = std::unordered_map<std::string, uint64_t>;

// Creates the first free name of `file_name` in `dest_dir`, after the last one
// this export used. O_EXCL never follows a symbolic link, dangling or not, so
// nothing outside the new file is written.
Result<CreatedTarget> create_free_target(const std::filesystem::path& dest_dir, const std::string& file_name,
                                         LastNumbers& last_numbers) {
  uint64_t& last = last_numbers[file_name];
  for (uint64_t n = last + 1;; ++n) {
    std::filesystem::path path = dest_dir / (n == 1 ? file_name : numbered_name(file_name, n));
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.valid()) {
      last = n;
      return CreatedTarget{std::move(path), std::move(fd)};
    }
    if (errno != EEXIST) return AppError::from_errno(errno, path.string());
  }
}

Result<void> copy_contents(const std::filesystem::path& source, int target_fd, const std::filesystem::path& target) {
  platform::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return AppError::from_errno(errno, source.string());
  char buffer[1 << 16];
  while (true) {
    ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return AppError::from_errno(errno, source.string());
    }
    if (n == 0) return {};
    for (ssize_t done = 0; done < n;) {
      ssize_t written = ::write(target_fd, buffer + done, static_cast<size_t>(n - done));
      if (written < 0) {
        if (errno == EINTR) continue;
        return AppError::from_errno(errno, target.string());
      }
      done += written;
    }
  }
}

Result<void> copy_to_free_name(const std::filesystem::path& source, const std::filesystem::path& dest_dir,
                               const std::string& file_name, LastNumbers& last_numbers) {
  VESPOLIN_TRY_ASSIGN(target, create_free_target(dest_dir, file_name, last_numbers));
  Result<void> copied = copy_contents(source, target.fd.get(), target.path);
  if (copied && target.fd.close() != 0) copied = AppError::from_errno(errno, target.path.string());
  if (!copied) ::unlink(target.path.c_str());
  return copied;
}

// The item's file when it is a regular file (symbolic links followed), else none.
Result<std::optional<std::filesystem::path>> exportable_source(library::Library& library, std::string_view id) {
  VESPOLIN_TRY_ASSIGN(item, find_item(library, id));
  if (!item) return std::optional<std::filesystem::path>();
  auto folder = item_folder(library, *item);
  if (!folder || !library::check_path_component(item->file_name)) return std::optional<std::filesystem::path>();
  std::filesystem::path source = *folder / item->file_name;
  std::error_code error;
  if (!std::filesystem::is_regular_file(source, error)) return std::optional<std::filesystem::path>();
  return std::optional<std::filesystem::path>(std::move(source));
}

}  // namespace

Result<uint64_t> export_files(library::Library& library, const std::vector<std::string>& ids,
                              const std::filesystem::path& dest_dir) {
  VESPOLIN_TRY(text::path_names::check_no_nul(dest_dir.native()));
  std::error_code error;
  if (!std::filesystem::is_directory(dest_dir, error)) {
    return AppError::invalid_input(format_message("書き出し先フォルダがありません: {}", {dest_dir.native()}));
  }
  uint64_t count = 0;
  LastNumbers last_numbers;
  for (const auto& id : ids) {
    VESPOLIN_TRY_ASSIGN(source, exportable_source(library, id));
    if (!source) continue;
    VESPOLIN_TRY(copy_to_free_name(*source, dest_dir, source->filename().string(), last_numbers));
    ++count;
  }
  return count;
}

std::string numbered_name(std::string_view file_name, uint64_t n) {
  size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) dot = file_name.size();
  return std::string(file_name.substr(0, dot)) + " (" + std::to_string(n) + ")" + std::string(file_name.substr(dot));
}

}  // namespace vespolin::services::item_service
