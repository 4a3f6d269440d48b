// Unicode helpers over UTF-8 text: white space as Unicode defines it (the
// White_Space property, U+3000 included) and lengths in code points, never bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vespolin::text {

// True for the 25 code points with the Unicode White_Space property.
bool is_white_space(char32_t code_point);

// Decodes the code point at `pos` and its length in bytes; invalid bytes decode
// as U+FFFD with length 1 (a real U+FFFD is three bytes), so every text can be walked.
char32_t decode_at(std::string_view text, size_t pos, size_t* length);

// True when the sequence at `pos` is not valid UTF-8 (see decode_at).
bool is_invalid_at(std::string_view text, size_t pos, size_t* length);

// True when `bytes` is valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

std::string_view trim_white_space(std::string_view text);
std::string_view trim_leading_white_space(std::string_view text);

// Number of code points.
size_t char_count(std::string_view text);

// The first `count` code points (the whole text when shorter).
std::string_view first_chars(std::string_view text, size_t count);

// The text with invalid UTF-8 sequences replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// The text as one line: invalid UTF-8 replaced by U+FFFD, and control
// characters (C0, DEL, C1) and the line and paragraph separators U+2028 and
// U+2029 written as escapes: "\n", "\r", "\t", "\x1b", "\u0085", "\u2028".
// Other characters, the backslash included, stay as they are.
std::string to_one_line(std::string_view bytes);

}  // namespace vespolin::text
