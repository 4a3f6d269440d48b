/*
 * Decodes the text into code points first and then writes them back one by one in lower case,
 * since the choice between the two small sigmas depends on the neighbours on both sides. The test
 * for cased letters and the simple mappings use one shared C.UTF-8 locale. U+0130 is handled apart
 * because a one-to-one mapping cannot yield two code points.
 */
#include "text/lower_case.h"

#include <locale.h>
#include <wctype.h>

#include <vector>

#include "text/text.h"

namespace vespolin::text::lower_case {
namespace {

constexpr char32_t kCapitalIWithDot = 0x0130;
constexpr char32_t kCombiningDotAbove = 0x0307;
constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kFinalSigma = 0x03C2;

// glibc's built-in C.UTF-8 locale carries the Unicode case mappings whatever
// locale the process runs under.
locale_t unicode_locale() {
  // The static is initialised once, even when several threads arrive first together, and is kept
  // for the rest of the process.
  static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

bool is_cased(char32_t code_point) {
  const auto wide = static_cast<wint_t>(code_point);
  return ::iswupper_l(wide, unicode_locale()) != 0 || ::iswlower_l(wide, unicode_locale()) != 0;
}

char32_t simple_lower(char32_t code_point) {
  return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(code_point), unicode_locale()));
}

// Picks the sequence length by the size of the value: U+03C2 is below 0x800, so it becomes 0xCF
// 0x82.
void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

std::vector<char32_t> decode(std::string_view text) {
  std::vector<char32_t> code_points;
  for (size_t pos = 0, length; pos < text.size(); pos += length) {
    code_points.push_back(text::decode_at(text, pos, &length));
  }
  return code_points;
}

}  // namespace

std::string to_lower(std::string_view text) {
  const std::vector<char32_t> code_points = decode(text);
  std::string out;
  // The input size is an estimate: U+0130 grows from two bytes to three.
  out.reserve(text.size());
  for (size_t i = 0; i < code_points.size(); ++i) {
    const char32_t code_point = code_points[i];
    if (code_point == kCapitalIWithDot) {
      out.push_back('i');
      append_utf8(out, kCombiningDotAbove);
    } else if (code_point == kCapitalSigma && i > 0 && is_cased(code_points[i - 1]) &&
               (i + 1 == code_points.size() || !is_cased(code_points[i + 1]))) {
      // In "ΟΣ" the last letter comes here; a lone "Σ" has i == 0 and gets the ordinary small
      // sigma below.
      append_utf8(out, kFinalSigma);
    } else {
      append_utf8(out, simple_lower(code_point));
    }
  }
  return out;
}

}  // namespace vespolin::text::lower_case
