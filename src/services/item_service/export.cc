#include "services/item_service/export.h"

#include <optional>
#include <system_error>
#include <unordered_map>

#include "io/files.h"
#include "io/unique_fd.h"
#include "services/item_folder.h"
#include "services/item_service/browse.h"
#include "text/path_names.h"

namespace vespolin::services::item_service {
namespace {

// The number of the name each file name was last copied under in one export
// (1 for the name itself): the next copy of that name looks further on from
// there, not from the start again, since the names before it are all taken.
using LastNumbers = std::unordered_map<std::string, uint64_t>;

// Copies `source` under the first free name of `file_name` in `dest_dir`, after
// the last one this export used. The name is created exclusively, which never
// follows a symbolic link, dangling or not, so nothing outside the new file is written.
Result<void> copy_to_free_name(io::Files& files, const std::filesystem::path& source,
                               const std::filesystem::path& dest_dir, const std::string& file_name,
                               LastNumbers& last_numbers) {
  uint64_t& last = last_numbers[file_name];
  for (uint64_t n = last + 1;; ++n) {
    std::filesystem::path target = dest_dir / (n == 1 ? file_name : numbered_name(file_name, n));
    VESPOLIN_TRY_ASSIGN(fd, io::create_new_file(target));
    if (!fd.valid()) continue;
    last = n;
    return files.copy_into_new_file(source, std::move(fd), target);
  }
}

// The item's file when it is a regular file (symbolic links followed), else none.
Result<std::optional<std::filesystem::path>> exportable_source(library::Library& library, std::string_view id) {
  VESPOLIN_TRY_ASSIGN(item, find_item(library, id));
  if (!item) return std::optional<std::filesystem::path>();
  auto source = item_folder::find_file(library.root(), item_folder::recorded_file(*item));
  std::error_code error;
  if (!source || !std::filesystem::is_regular_file(*source, error)) return std::optional<std::filesystem::path>();
  return std::optional<std::filesystem::path>(std::move(*source));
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
    VESPOLIN_TRY(copy_to_free_name(library.files(), *source, dest_dir, source->filename().string(), last_numbers));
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
