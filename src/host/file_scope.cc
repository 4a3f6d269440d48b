/*
 * Turns the path of a local-file URL into an open descriptor in stages: decode the path, compare
 * it as written with the allowed folders, open it, then compare the real path of what was opened.
 * The first comparison only decides whether the disk may be touched; the second decides whether
 * the file is handed out. folders_ is guarded by mutex_, which each helper takes for itself, so
 * open() must not hold it when calling them.
 */
#include "host/file_scope.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

namespace vespolin::host {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Result<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // An escape needs two characters after the percent sign. For a trailing "%4", i + 2 equals the
    // size, so high becomes -1 and nothing past the end is read. "%2e" gives 2 * 16 + 14 = 46, a
    // dot.
    const int high = i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
    const int low = high >= 0 ? hex_digit(text[i + 2]) : -1;
    if (high < 0 || low < 0)
      return AppError::invalid_input(format_message("不正なパーセントエンコードです: {}", {text}));
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// Whether `path` lies strictly below `folder`, comparing whole components.
bool is_below(const std::filesystem::path& path, const std::filesystem::path& folder) {
  // The walk stops at the first differing component or at the end of either path. For the folder
  // /data/files, /data/files/a.png uses up the folder and leaves a.png, so it is below;
  // /data/files itself leaves nothing, and /data/files-old differs at the last component.
  auto [folder_end, path_end] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return folder_end == folder.end() && path_end != path.end();
}

AppError refused(std::string_view url_path) {
  return AppError::invalid_input(format_message("許可されていないファイルパスです: {}", {url_path}));
}

// The real path of an open descriptor, as the kernel resolved it.
Result<std::filesystem::path> real_path_of(int fd) {
  // Asking by descriptor instead of resolving the name again describes the very file that was
  // opened, even if the name has since come to point elsewhere.
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  if (error) return AppError::io(error.message());
  return path;
}

}  // namespace

Result<std::filesystem::path> decode_file_url_path(std::string_view url_path) {
  if (!url_path.starts_with('/')) return refused(url_path);
  std::filesystem::path path = "/";
  std::string_view rest = url_path.substr(1);
  while (true) {
    const size_t slash = rest.find('/');
    // Splitting comes before decoding, so "%2F" ends up inside a segment and is refused below
    // instead of adding a component. Decoding happens once: "%252e" becomes the literal text
    // "%2e".
    VESPOLIN_TRY_ASSIGN(segment, percent_decode(rest.substr(0, slash)));
    // The explicit length of 2 keeps the NUL in the search set; a view made from the bare literal
    // would end before it.
    if (segment.empty() || segment == "." || segment == ".." ||
        segment.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
      return refused(url_path);
    }
    path /= segment;
    if (slash == std::string_view::npos) return path;
    rest = rest.substr(slash + 1);
  }
}

Result<void> FolderScope::allow_directory(const std::filesystem::path& folder) {
  if (!folder.is_absolute())
    return AppError::invalid_input(format_message("絶対パスではありません: {}", {folder.string()}));
  std::error_code error;
  // weakly_canonical() resolves the part that exists and appends the rest, which is why the folder
  // may still be missing. The result is fixed at this moment and is not resolved again later.
  auto real = std::filesystem::weakly_canonical(folder, error);
  if (error) return AppError::io(format_message("{}: {}", {folder.string(), error.message()}));
  std::lock_guard guard(mutex_);
  folders_.push_back({folder.lexically_normal(), std::move(real)});
  return {};
}

bool FolderScope::names_allowed_folder(const std::filesystem::path& path) const {
  std::lock_guard guard(mutex_);
  // Either spelling passes, so a folder allowed through a symbolic link can be named by the link
  // or by its target.
  return std::any_of(folders_.begin(), folders_.end(),
                     [&](const Folder& folder) { return is_below(path, folder.given) || is_below(path, folder.real); });
}

bool FolderScope::is_allowed(const std::filesystem::path& real_path) const {
  std::lock_guard guard(mutex_);
  return std::any_of(folders_.begin(), folders_.end(),
                     [&](const Folder& folder) { return is_below(real_path, folder.real); });
}

Result<OpenedFile> FolderScope::open(std::string_view url_path) const {
  VESPOLIN_TRY_ASSIGN(path, decode_file_url_path(url_path));
  // Paths outside every folder are refused before the disk is touched, so the
  // page cannot learn which files exist elsewhere.
  if (!names_allowed_folder(path)) return refused(url_path);
  // O_NONBLOCK: opening a FIFO must not hang the caller; such a file is refused below anyway.
  io::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return AppError::from_errno(errno, "open " + path.string());
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return AppError::from_errno(errno, "stat " + path.string());
  if (!S_ISREG(info.st_mode)) return AppError::io(format_message("通常のファイルではありません: {}", {path.string()}));
  VESPOLIN_TRY_ASSIGN(real_path, real_path_of(fd.get()));
  if (!is_allowed(real_path)) return refused(url_path);
  // Regular files ignore O_NONBLOCK for reads, but readers may not expect it set.
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  // The size is what fstat() saw on this descriptor; later growth or truncation of the file is not
  // reflected in it.
  return OpenedFile{std::move(fd), static_cast<uint64_t>(info.st_size), std::move(real_path)};
}

}  // namespace vespolin::host
