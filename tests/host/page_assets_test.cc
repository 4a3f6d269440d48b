/*
 * Pins down how a PageAssets, built from a table of compressed files and a policy string, turns a
 * request path into a response. A lookup picks an entry, and the response carries its decompressed
 * body, its content type and, for HTML, the policy. The remaining tests cover the helpers behind
 * this: the policy text, the choice of type by extension and the Brotli decoder.
 */
#include "host/page_assets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/brotli.h"

namespace vespolin::host {

// Must hold at least one file, because the Brotli test takes front(), which is undefined on an
// empty span.
std::span<const EmbeddedFile> test_page_files();

namespace {

using testing::HasSubstr;

TEST(PageAssets, LooksUpPathsAndFallsBackToTheShell) {
  const PageAssets assets(test_page_files(), kContentSecurityPolicy);
  struct Case {
    std::string_view request;
    std::string_view served;
  };
  // Requests start with a slash while the served paths have none, so "/docs" is answered with
  // "docs/index.html".
  const Case cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/index.html", "index.html"},
      {"/assets/app.js", "assets/app.js"},
      {"/assets/app.css", "assets/app.css"},
      {"/about", "about.html"},            // ".html" appended
      {"/docs", "docs/index.html"},        // "/index.html" appended
      {"/no/such/file.js", "index.html"},  // unknown paths get the shell
      {"/ASSETS/app.js", "index.html"},    // exact, case-sensitive
  };
  for (const auto& c : cases) {
    // A request that matches nothing still gets a response, so only the served path tells a hit
    // from the fallback.
    const auto response = assets.lookup(c.request);
    ASSERT_TRUE(response) << c.request;
    EXPECT_EQ(response->path, c.served) << c.request;
  }
}

TEST(PageAssets, ServesDecompressedBytesWithTypeAndPolicyOnHtmlOnly) {
  const PageAssets assets(test_page_files(), kContentSecurityPolicy);
  const auto html = assets.lookup("/");
  ASSERT_TRUE(html);
  EXPECT_THAT(html->body, HasSubstr("<div id=\"app\"></div>"));
  EXPECT_EQ(html->content_type, "text/html; charset=utf-8");
  EXPECT_EQ(html->content_security_policy, kContentSecurityPolicy);

  const auto script = assets.lookup("/assets/app.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->body, "document.getElementById(\"app\").textContent = \"ok\";\n");
  EXPECT_EQ(script->content_type, "text/javascript; charset=utf-8");
  EXPECT_TRUE(script->content_security_policy.empty());

  const auto style = assets.lookup("/assets/app.css");
  ASSERT_TRUE(style);
  EXPECT_EQ(style->content_type, "text/css; charset=utf-8");
}

TEST(PageAssets, ThePolicyAllowsNoInlineScriptButInlineStyles) {
  // The semicolon in the searched text pins the end of the directive: a further source after
  // 'self' would make this fail.
  EXPECT_THAT(kContentSecurityPolicy, HasSubstr("script-src 'self';"));
  EXPECT_THAT(kContentSecurityPolicy, HasSubstr("style-src 'self' 'unsafe-inline';"));
  EXPECT_THAT(kContentSecurityPolicy, HasSubstr("img-src 'self' vespolin-file: data: blob: https:;"));
  EXPECT_THAT(kContentSecurityPolicy, HasSubstr("object-src 'none'"));
}

TEST(PageAssets, WithoutFilesNothingIsServed) {
  // Without an index.html there is no shell to fall back to, so even "/" comes back empty.
  const PageAssets assets({}, kContentSecurityPolicy);
  EXPECT_FALSE(assets.lookup("/"));
  EXPECT_FALSE(assets.lookup("/index.html"));
}

TEST(PageAssets, ADamagedFileIsNotServed) {
  // The path exists here, so the empty result can only come from bytes that do not decompress.
  static const uint8_t kGarbage[] = {0xff, 0x00, 0x13, 0x37};
  const EmbeddedFile files[] = {{"/index.html", kGarbage}};
  const PageAssets assets(files, kContentSecurityPolicy);
  EXPECT_FALSE(assets.lookup("/"));
}

TEST(ContentType, ByExtension) {
  EXPECT_EQ(content_type_for("/a/b.mjs"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_for("/x.svg"), "image/svg+xml");
  EXPECT_EQ(content_type_for("/font.woff2"), "font/woff2");
  // The dot in "dir.v2" belongs to a folder; taking the last dot of the whole path would yield
  // "v2/noextension" as the extension.
  EXPECT_EQ(content_type_for("/dir.v2/noextension"), "application/octet-stream");
}

TEST(Brotli, RefusesATruncatedStream) {
  const auto& file = test_page_files().front();
  ASSERT_TRUE(brotli_decompress(file.brotli));
  // The full stream decodes in the line before, so the refusal is due to the one missing byte;
  // partial output must not pass as success.
  EXPECT_FALSE(brotli_decompress(file.brotli.first(file.brotli.size() - 1)));
}

}  // namespace
}  // namespace vespolin::host
