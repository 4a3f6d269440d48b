#include "text/lower_case.h"

#include <gtest/gtest.h>

namespace vespolin::text::lower_case {
namespace {

TEST(LowerCase, FollowsTheUnicodeMappings) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"JPG", "jpg"},
      {"Md", "md"},
      {"ÄÖÜ", "äöü"},
      {"ＰＮＧ", "ｐｎｇ"},  // full-width letters
      {"ΑΒΓ", "αβγ"},
      {"写真", "写真"},    // no case
      {"İ", "i\xCC\x87"},  // I with dot above: i and a combining dot
      {"ΟΔΟΣ", "οδος"},    // a sigma that ends a word is final
      {"ΣΑ", "σα"},        // one that begins it is not
      {"Σ", "σ"},          // nor one standing alone
      {"ΟΔΟΣ1", "οδος1"},
      {"A\xFF"
       "B",
       "a\xEF\xBF\xBD"
       "b"},  // invalid bytes become U+FFFD
  };
  for (const auto& [text, lower] : cases) EXPECT_EQ(to_lower(text), lower) << text;
}

}  // namespace
}  // namespace vespolin::text::lower_case
