// Names taken from path texts the way the page sees them: the last component of a
// folder path, its stem and its extension. Works on the text as given; nothing is
// made absolute or resolved.
#pragma once

#include <optional>
#include <string_view>

#include "error.h"

namespace vespolin::text::path_names {

// The last ordinary component: trailing slashes and "." components are skipped;
// none for an empty path, the root, "." or a path ending in "..".
std::optional<std::string_view> file_name(std::string_view path);

// A component cut before its last full stop; the whole component when it has no
// full stop or its only one comes first (".hidden").
std::string_view file_stem(std::string_view name);

// The text after the last full stop of a component (possibly empty: "a."); none
// under the same conditions in which file_stem keeps the whole component.
std::optional<std::string_view> file_extension(std::string_view name);

// Succeeds when the system can take the path text whole. A NUL would end it
// early, so the system would use another path than the one given: such a path
// is AppError::InvalidInput "パスに NUL 文字が含まれています", refused before
// anything looks at the disk.
Result<void> check_no_nul(std::string_view path);

}  // namespace vespolin::text::path_names
