#include "net/download_name.h"

#include <gtest/gtest.h>

#include <string>

namespace vespolin::net::download {
namespace {

TEST(FileNameFromUrl, TakesTheLastNonEmptySegmentOfThePath) {
  struct Case {
    std::string url;
    std::string name;
  };
  const Case cases[] = {
      {"https://example.test/docs/report.pdf?page=2#top", "report.pdf"},
      {"http://example.test/a/b/", "b"},
      {"http://example.test", "download"},
      {"http://example.test/", "download"},
      {"http://example.test//", "download"},
      {"http://example.test:8080/x", "x"},
      // Percent escapes are kept as they are.
      {"http://example.test/%E5%86%99.jpg", "%E5%86%99.jpg"},
      // The query or fragment is cut off before the host is looked for.
      {"http://example.test?next=/a/b", "download"},
      {"http://example.test#/a/b", "download"},
      {"http://example.test/a?x#/b", "a"},
      // Every leading https:// goes first, then every leading http://, and no more.
      {"https://https://http://http://example.test/c", "c"},
      {"http://https://example.test/c", "c"},
      {"http://", "download"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_name_from_url(c.url), c.name) << c.url;
}

TEST(AddExtensionForContentType, CompletesOnlyNamesWithoutExtension) {
  struct Case {
    std::string name;
    std::string content_type;
    std::string result;
  };
  const Case cases[] = {
      {"download", "application/pdf", "download.pdf"},
      {"download", "text/html", "download"},
      {"download", "", "download"},
      {"report", "text/plain; charset=utf-8", "report.txt"},
      {"report", " image/png ;q", "report.png"},
      {"report", "Application/PDF", "report"},
      {"image.PNG", "image/jpeg", "image.PNG"},
      {".hidden", "text/plain", ".hidden.txt"},
      {"name.", "image/png", "name..png"},
      {"a", "image/svg+xml", "a.svg"},
      {"a", "text/markdown", "a.md"},
      {"a", "image/gif", "a.gif"},
      {"a", "image/jpeg", "a.jpg"},
      {"a", "image/webp", "a.webp"},
      {"a", "image/avif", "a.avif"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(add_extension_for_content_type(c.name, c.content_type), c.result) << c.name << " " << c.content_type;
  }
}

TEST(FitFileName, CutsTheStemAndKeepsTheExtension) {
  EXPECT_EQ(fit_file_name("report.pdf"), "report.pdf");
  std::string exact(251, 'a');
  EXPECT_EQ(fit_file_name(exact + ".pdf"), exact + ".pdf");

  std::string fitted = fit_file_name(std::string(300, 'a') + ".pdf");
  EXPECT_EQ(fitted, std::string(251, 'a') + ".pdf");

  // 100 three-byte characters: the cut falls between characters, never inside one.
  std::string japanese;
  for (int i = 0; i < 100; ++i) japanese += "写";
  fitted = fit_file_name(japanese + ".jpg");
  EXPECT_EQ(fitted, japanese.substr(0, 249) + ".jpg");
  EXPECT_LE(fitted.size(), kMaxFileNameBytes);
}

TEST(FitFileName, CutsAnOverlongExtensionWithTheRest) {
  std::string name = "a." + std::string(300, 'x');
  EXPECT_EQ(fit_file_name(name), name.substr(0, 255));
  // No extension at all: the whole name is cut.
  EXPECT_EQ(fit_file_name(std::string(256, 'b')), std::string(255, 'b'));
  // A first character too wide for the room left beside the extension.
  EXPECT_EQ(fit_file_name("写写.pdf", 6), "写写");
}

}  // namespace
}  // namespace vespolin::net::download
