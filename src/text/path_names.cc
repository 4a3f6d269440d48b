/*
 * Cuts names out of a path by searching from its end and returns views into the caller's text,
 * which must outlive them. file_stem() and file_extension() share split_dot(), so they agree on
 * where a name is split.
 */
#include "text/path_names.h"

namespace vespolin::text::path_names {
namespace {

// The position of the full stop that splits stem and extension, if any.
std::optional<size_t> split_dot(std::string_view name) {
  // rfind would find the second dot here and split ".." into "." and an empty extension.
  if (name == "..") return std::nullopt;
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return dot;
}

}  // namespace

std::optional<std::string_view> file_name(std::string_view path) {
  size_t end = path.size();
  while (true) {
    while (end > 0 && path[end - 1] == '/') --end;
    if (end == 0) return std::nullopt;
    size_t slash = path.rfind('/', end - 1);
    size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    std::string_view component = path.substr(start, end - start);
    if (component == "..") return std::nullopt;
    if (component != ".") return component;
    if (start == 0) return std::nullopt;
    // Goes on before the "." component: "a/b/./" yields "." first, then "b".
    end = start;
  }
}

std::string_view file_stem(std::string_view name) {
  auto dot = split_dot(name);
  return dot ? name.substr(0, *dot) : name;
}

std::optional<std::string_view> file_extension(std::string_view name) {
  auto dot = split_dot(name);
  if (!dot) return std::nullopt;
  return name.substr(*dot + 1);
}

Result<void> check_no_nul(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return AppError::invalid_input("パスに NUL 文字が含まれています");
  return {};
}

}  // namespace vespolin::text::path_names
