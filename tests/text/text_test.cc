/*
 * Checks trimming, counting, cutting, UTF-8 validation and repair, and one-line escaping, mostly
 * through tables of input and expected output. Byte escapes spell out input that is invalid or
 * would be invisible in the source.
 */
#include "text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace vespolin::text {
namespace {

TEST(Text, TrimsUnicodeWhiteSpaceIncludingIdeographicSpace) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"  tag  ", "tag"},
      {"\xE3\x80\x80旅行\xE3\x80\x80", "旅行"},        // U+3000 both ends
      {"\xC2\xA0\xE2\x80\x83x y\xE2\x80\xA8", "x y"},  // NBSP, EM SPACE, LINE SEPARATOR
      {"\t\n\r\v\f", ""},
      {"\xE2\x80\x8Bzero\xE2\x80\x8B", "\xE2\x80\x8Bzero\xE2\x80\x8B"},  // U+200B is not white space
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
  EXPECT_EQ(trim_leading_white_space("\xE3\x80\x80 a "), "a ");
}

TEST(Text, CountsAndCutsByCodePoint) {
  // Three kanji, three letters and one emoji count as 7, though they take 9 + 3 + 4 = 16 bytes.
  EXPECT_EQ(char_count("日本語abc😀"), 7u);
  EXPECT_EQ(first_chars("日本語abc", 2), "日本");
  EXPECT_EQ(first_chars("ab", 5), "ab");
  EXPECT_EQ(char_count("\xFF\xFE"), 2u) << "invalid bytes count one each";
}

TEST(Text, ValidUtf8) {
  for (std::string_view good : {"", "abc", "日本語😀", "\xEF\xBF\xBD"}) EXPECT_TRUE(is_valid_utf8(good)) << good;
  // In order: a byte UTF-8 never uses, a sequence cut short, an overlong slash, a surrogate, and a
  // value above U+10FFFF.
  for (std::string_view bad : {"\xFF", "a\xE3\x81", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  }
}

TEST(Text, ReplacesInvalidUtf8) {
  // The literals are split because a hex escape would take the following b as another digit. The
  // cut-off pair E3 81 gives two replacement characters.
  EXPECT_EQ(to_valid_utf8("a\xFF"
                          "b\xE3\x81"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(to_valid_utf8("ok \xEF\xBF\xBD"), "ok \xEF\xBF\xBD");
}

TEST(Text, OneLineEscapesControlCharactersAndLineSeparatorsOnly) {
  // The explicit length of 8 keeps the text after the zero byte.
  const std::pair<std::string, std::string> cases[] = {
      {"line\nfeed", "line\\nfeed"},
      {"\r\t", "\\r\\t"},
      {std::string("nul\0esc\x1b", 8), "nul\\x00esc\\x1b"},
      {"del\x7f", "del\\x7f"},
      {"next\u0085line", "next\\u0085line"},
      {"line\u2028para\u2029", "line\\u2028para\\u2029"},
      {"写真 \\ \"quoted\" \u00a0é", "写真 \\ \"quoted\" \u00a0é"},
      {"bad\xFF", "bad\xEF\xBF\xBD"},
  };
  for (const auto& [text, line] : cases) EXPECT_EQ(to_one_line(text), line) << line;
}

}  // namespace
}  // namespace vespolin::text
