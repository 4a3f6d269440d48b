// Lower-casing of text by the Unicode rules, for names compared without regard to
// case (the extension of an imported file).
#pragma once

#include <string>
#include <string_view>

namespace vespolin::text::lower_case {

// `text` (UTF-8) in lower case: each code point by its Unicode lower-case
// mapping, U+0130 (capital I with dot above) as "i" followed by U+0307, and a
// capital sigma that ends a word (a cased letter before it, none after it) as
// the final sigma U+03C2. Invalid bytes become U+FFFD.
std::string to_lower(std::string_view text);

}  // namespace vespolin::text::lower_case
