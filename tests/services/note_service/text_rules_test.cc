#include "services/note_service/text_rules.h"

#include <gtest/gtest.h>

#include "text/text.h"

namespace vespolin::services::note_service {
namespace {

std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(SanitizeFileName, FollowsTheNameRules) {
  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"a/b:c?d", "a_b_c_d"},
      {"会議メモ 2024", "会議メモ 2024"},
      {"<\"*|\\>", "______"},
      {"x\n", "x_"},
      {"\tx", "_x"},
      {std::string("a\0b", 3), "a_b"},
      {"a\x7f"
       "b\u0085c\u009f",
       "a_b_c_"},
      {"\u3000 名前 \u3000", "名前"},
      {"\u00a0x\u2028", "x"},
      {"abc...", "abc"},
      {"a . .", "a . "},
      {"", "note"},
      {"...", "note"},
      {"   ", "note"},
      {"\u3000\u3000", "note"},
      {"?", "_"},
      {"in. ner", "in. ner"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_file_name(c.name), c.expected) << c.name;
}

TEST(SanitizeFileName, CutsToOneHundredCodePointsLast) {
  EXPECT_EQ(sanitize_file_name(repeat("a", 150)), repeat("a", 100));
  // The cut comes after the dot removal, so a full stop may end the result.
  EXPECT_EQ(sanitize_file_name(repeat("b", 99) + ".more"), repeat("b", 99) + ".");
  // A character outside the BMP counts once.
  EXPECT_EQ(sanitize_file_name(repeat("😀", 60)), repeat("😀", 60));
  EXPECT_EQ(text::char_count(sanitize_file_name(repeat("x", 99) + "😀😀")), 100u);
  // Trailing white space uncovered by the cut stays.
  EXPECT_EQ(sanitize_file_name(repeat("c", 99) + " d"), repeat("c", 99) + " ");
}

TEST(SanitizeFileName, KeepsRoomForTheExtensionInBytes) {
  // 100 CJK characters are 300 bytes: too long for one file name.
  std::string stem = sanitize_file_name(repeat("あ", 120), 3);
  EXPECT_EQ(stem, repeat("あ", 84));  // 252 bytes + ".md" = 255
  EXPECT_LE(stem.size() + 3, kMaxFileNameBytes);
  // Never cut inside a code point: 4-byte characters leave a gap rather than split.
  std::string emoji = sanitize_file_name(repeat("😀", 100), 5);
  EXPECT_EQ(emoji, repeat("😀", 62));
  // ASCII names of 100 characters are untouched.
  EXPECT_EQ(sanitize_file_name(repeat("a", 100), 5), repeat("a", 100));
  // An absurd suffix still leaves one character, so the stem is never empty.
  EXPECT_EQ(sanitize_file_name("abc", 400), "a");
}

TEST(MakeExcerpt, DropsLeadingWhiteSpaceAndKeepsThreeHundredCodePoints) {
  EXPECT_EQ(make_excerpt("\n\n  text with end  "), "text with end  ");
  EXPECT_EQ(make_excerpt("\u3000\t\r\u2029x"), "x");
  EXPECT_EQ(make_excerpt(repeat("字", 1000)), repeat("字", 300));
  EXPECT_EQ(make_excerpt(repeat("😀", 301)), repeat("😀", 300));
  EXPECT_EQ(make_excerpt(""), "");
  EXPECT_EQ(make_excerpt(" \n\u3000 "), "");
}

TEST(EditableExtensions, MatchExactly) {
  EXPECT_EQ(EDITABLE_EXTENSIONS.size(), 46u);
  EXPECT_EQ(EDITABLE_EXTENSIONS.front(), "md");
  EXPECT_EQ(EDITABLE_EXTENSIONS.back(), "tex");
  for (std::string_view ext : {"md", "markdown", "jsonc", "svg", "r", "tex"})
    EXPECT_TRUE(is_editable_extension(ext)) << ext;
  for (std::string_view ext : {"MD", "png", "", "m", "mdx", "pdf"}) EXPECT_FALSE(is_editable_extension(ext)) << ext;
}

}  // namespace
}  // namespace vespolin::services::note_service
