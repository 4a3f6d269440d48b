// The one rule for the names of tags, tag groups and smart filters: white space
// (Unicode White_Space, the ideographic space included) is cut from both ends,
// inner white space stays, and nothing may be left empty. Uniqueness without
// regard to ASCII letter case is each table's NOCASE lookup, not this.
#pragma once

#include <string>
#include <string_view>

#include "error.h"

namespace vespolin::text::names {

// The trimmed name, or AppError::InvalidInput with `empty_message` when nothing is left.
Result<std::string> trimmed(std::string_view name, std::string_view empty_message);

}  // namespace vespolin::text::names
