/*
 * Turns user text into file-name stems and excerpts, and tests extensions against the editable
 * list. Stems are decoded one code point at a time, so replacing and cutting never split a
 * multi-byte character.
 */
#include "services/note_service/text_rules.h"

#include <algorithm>

#include "text/text.h"

namespace vespolin::services::note_service {
namespace {

constexpr size_t kMaxStemChars = 100;
constexpr size_t kMaxExcerptChars = 300;

bool replaced_in_file_names(char32_t c) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  switch (c) {
    case U'"':
    case U'*':
    case U'/':
    case U':':
    case U'<':
    case U'>':
    case U'?':
    case U'\\':
    case U'|':
      return true;
    default:
      return false;
  }
}

// The first `max_chars` code points of `text`, further cut to `max_bytes` bytes
// at a code-point boundary, but never below the first code point.
std::string_view cut(std::string_view text, size_t max_chars, size_t max_bytes) {
  size_t end = 0;
  size_t chars = 0;
  while (end < text.size() && chars < max_chars) {
    size_t length;
    text::decode_at(text, end, &length);
    // The byte limit is tested before the character is taken. With 3-byte characters and a limit
    // of 252, the 84th ends at exactly 252 and the 85th is left out. The first is exempt, so the
    // result is not empty even for a limit of 0.
    if (chars > 0 && end + length > max_bytes) break;
    end += length;
    ++chars;
  }
  return text.substr(0, end);
}

}  // namespace

bool is_editable_extension(std::string_view ext) {
  return std::find(EDITABLE_EXTENSIONS.begin(), EDITABLE_EXTENSIONS.end(), ext) != EDITABLE_EXTENSIONS.end();
}

std::string sanitize_file_name(std::string_view name, size_t suffix_bytes) {
  std::string replaced;
  // Enough for the whole loop: a replaced character shrinks to one byte and the others keep their
  // bytes.
  replaced.reserve(name.size());
  for (size_t pos = 0, length; pos < name.size(); pos += length) {
    char32_t c = text::decode_at(name, pos, &length);
    if (replaced_in_file_names(c)) {
      replaced += '_';
    } else {
      replaced.append(name.substr(pos, length));
    }
  }
  std::string_view stem = text::trim_white_space(replaced);
  while (!stem.empty() && stem.back() == '.') stem.remove_suffix(1);
  if (stem.empty()) stem = "note";
  // The test keeps the unsigned subtraction from wrapping: a suffix of 3 leaves 252 bytes, one of
  // 255 or more leaves 0.
  size_t max_bytes = suffix_bytes < kMaxFileNameBytes ? kMaxFileNameBytes - suffix_bytes : 0;
  return std::string(cut(stem, kMaxStemChars, max_bytes));
}

std::string make_excerpt(std::string_view text) {
  return std::string(text::first_chars(text::trim_leading_white_space(text), kMaxExcerptChars));
}

}  // namespace vespolin::services::note_service
