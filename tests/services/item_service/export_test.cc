/*
 * Checks where numbered_name puts the number 2: a leading dot, as in ".env", starts no extension,
 * while a final dot, as in "notes.", stays behind the number.
 */
#include "services/item_service/export.h"

#include <gtest/gtest.h>

namespace vespolin::services::item_service {
namespace {

TEST(NumberedName, PutsTheNumberBeforeTheLastExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"photo.jpg", "photo (2).jpg"}, {"archive.tar.gz", "archive.tar (2).gz"},
      {"README", "README (2)"},       {".env", ".env (2)"},
      {"notes.", "notes (2)."},       {"写真.png", "写真 (2).png"},
  };
  for (auto [name, expected] : cases) EXPECT_EQ(numbered_name(name, 2), expected) << name;
}

}  // namespace
}  // namespace vespolin::services::item_service
