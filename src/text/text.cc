/*
 * Builds the walks over UTF-8 on decode_at(), which reports a length of at least one byte even for
 * invalid input, so a loop that adds the length moves on and ends. Trimming and first_chars()
 * return views into the caller's text, while to_one_line() and to_valid_utf8() build new strings.
 * decode_at() reads its first byte unchecked, so pos must be below text.size().
 */
#include "text/text.h"

namespace vespolin::text {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

char32_t decode_at(std::string_view text, size_t pos, size_t* length) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  unsigned char lead = byte(0);
  *length = 1;
  if (lead < 0x80) return lead;
  size_t needed;
  char32_t cp;
  // 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could start only overlong forms, and 0xF5
  // upwards would pass U+10FFFF, so none of them is a lead. 0xE3 0x81 0x82 starts with 3, then
  // gives 0xC1, and ends as 0x3042.
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 4;
    cp = lead & 0x07;
  } else
    return 0xFFFD;
  if (pos + needed > text.size()) return 0xFFFD;
  for (size_t i = 1; i < needed; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  // Two-byte forms need no overlong test because their leads start at 0xC2. *length is still 1
  // here, so a refused sequence is skipped one byte at a time.
  bool overlong = (needed == 3 && cp < 0x800) || (needed == 4 && cp < 0x10000);
  if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0xFFFD;
  *length = needed;
  return cp;
}

bool is_invalid_at(std::string_view text, size_t pos, size_t* length) {
  return decode_at(text, pos, length) == 0xFFFD && *length == 1;
}

bool is_valid_utf8(std::string_view bytes) {
  for (size_t pos = 0, length; pos < bytes.size(); pos += length) {
    if (is_invalid_at(bytes, pos, &length)) return false;
  }
  return true;
}

std::string_view trim_leading_white_space(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t length;
    if (!is_white_space(decode_at(text, pos, &length))) break;
    pos += length;
  }
  return text.substr(pos);
}

std::string_view trim_white_space(std::string_view text) {
  text = trim_leading_white_space(text);
  size_t end = 0;  // end of the last code point that is not white space
  size_t pos = 0;
  while (pos < text.size()) {
    size_t length;
    char32_t cp = decode_at(text, pos, &length);
    pos += length;
    // Inner white space is passed over until a later character moves end: "a b " sets it to 1,
    // then 3.
    if (!is_white_space(cp)) end = pos;
  }
  return text.substr(0, end);
}

size_t char_count(std::string_view text) {
  size_t count = 0;
  for (size_t pos = 0, length; pos < text.size(); pos += length) {
    decode_at(text, pos, &length);
    ++count;
  }
  return count;
}

std::string_view first_chars(std::string_view text, size_t count) {
  size_t pos = 0;
  // Whole sequences are stepped over, so the cut does not fall inside a valid character.
  for (size_t n = 0, length; n < count && pos < text.size(); ++n, pos += length) decode_at(text, pos, &length);
  return text.substr(0, pos);
}

std::string to_one_line(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size());
  for (size_t pos = 0, length; pos < bytes.size(); pos += length) {
    // Tested first because an invalid byte also decodes to U+FFFD and would otherwise be copied
    // raw by the last branch.
    if (is_invalid_at(bytes, pos, &length)) {
      out += "\xEF\xBF\xBD";
      continue;
    }
    const char32_t code_point = decode_at(bytes, pos, &length);
    if (code_point == '\n') {
      out += "\\n";
    } else if (code_point == '\r') {
      out += "\\r";
    } else if (code_point == '\t') {
      out += "\\t";
    } else if (code_point < 0x20 || code_point == 0x7F) {
      out += {'\\', 'x', kDigits[code_point >> 4], kDigits[code_point & 0xF]};
    } else if ((code_point >= 0x80 && code_point <= 0x9F) || code_point == 0x2028 || code_point == 0x2029) {
      out += "\\u";
      // Takes four bits at a time from the top: 0x2028 gives 2, 0, 2, 8.
      for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[code_point >> shift & 0xF];
    } else {
      out.append(bytes.substr(pos, length));
    }
  }
  return out;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t pos = 0, length; pos < bytes.size(); pos += length) {
    if (is_invalid_at(bytes, pos, &length)) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(bytes.substr(pos, length));
    }
  }
  return out;
}

}  // namespace vespolin::text
