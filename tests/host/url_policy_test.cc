/*
 * Tables of accepted and refused URLs for two separate checks: which URLs may be opened, and which
 * the window itself may show.
 */
#include "host/url_policy.h"

#include <gtest/gtest.h>

namespace vespolin::host {
namespace {

TEST(UrlPolicy, OpensOnlyWebMailAndTelephoneUrls) {
  struct Case {
    std::string_view url;
    bool openable;
  };
  // The scheme compares without regard to case and has to begin with a letter at the very first
  // character, so a leading space or digit refuses the URL. "https" without a colon has no scheme.
  const Case cases[] = {
      {"https://www.openstreetmap.org/copyright", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"mailto:someone@example.com", true},
      {"tel:+81-3-1234-5678", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"vespolin://localhost/", false},
      {"vespolin-file://localhost/home/a.png", false},
      {"smb://server/share", false},
      {"https", false},
      {"://no-scheme", false},
      {"1http://x", false},
      {" https://leading-space", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_openable_url(c.url), c.openable) << c.url;
}

TEST(UrlPolicy, TheWindowShowsOnlyThePageScheme) {
  EXPECT_TRUE(is_page_url("vespolin://localhost/"));
  EXPECT_TRUE(is_page_url("vespolin://localhost/index.html"));
  EXPECT_TRUE(is_page_url("vespolin://localhost"));
  EXPECT_FALSE(is_page_url("vespolin://localhost.evil.com/"));
  EXPECT_FALSE(is_page_url("vespolin://other/"));
  EXPECT_FALSE(is_page_url("vespolin-file://localhost/a"));
  EXPECT_FALSE(is_page_url("https://localhost/"));
  EXPECT_FALSE(is_page_url("about:blank"));
}

}  // namespace
}  // namespace vespolin::host
