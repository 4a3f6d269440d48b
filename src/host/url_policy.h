// Which URLs the window may show and which the desktop may open for the page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vespolin::host {

// The origin of the page scheme, which serves the embedded front end.
inline constexpr std::string_view kPageScheme = "vespolin";
inline constexpr std::string_view kPageOrigin = "vespolin://localhost";
// The scheme of local-file URLs: vespolin-file://localhost/<percent-encoded absolute path>.
inline constexpr std::string_view kFileScheme = "vespolin-file";

// The scheme of an absolute URL in lower case, or none when `url` has no valid scheme.
std::optional<std::string> url_scheme(std::string_view url);

// Whether the desktop's default application may open `url` for the page:
// http, https, mailto and tel only.
bool is_openable_url(std::string_view url);

// Whether `url` is a document of the page scheme (the only content the window shows).
bool is_page_url(std::string_view url);

}  // namespace vespolin::host
