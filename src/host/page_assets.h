// The page scheme's content: the embedded front-end files, looked up by the
// request's path, decompressed per request, with their content type and, for
// HTML, the page's Content-Security-Policy.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/embedded_files.h"

namespace vespolin::host {

// The security policy the page runs under. Scripts only from the page scheme (an
// inline script never runs); inline styles are allowed because components set them.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' vespolin-file: data: blob: https:; font-src 'self' data:; "
    "connect-src 'self'; object-src 'none'";

struct PageResponse {
  std::string path;                          // the embedded file served, "index.html"
  std::string content_type;                  // "text/html; charset=utf-8"
  std::string body;                          // decompressed bytes
  std::string_view content_security_policy;  // sent with HTML; empty for other files
};

// The content type of a file by its extension; "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view path);

class PageAssets {
 public:
  // Reads from `files`; HTML is sent with `policy`. Both must outlive this object.
  PageAssets(std::span<const EmbeddedFile> files, std::string_view policy) : files_(files), policy_(policy) {}

  // The file for the URL path of a request ("/", "/assets/x.js"). Looks up the
  // path without its leading slash; the empty path means index.html; a path that
  // names no file is tried with ".html" and then "/index.html" appended, and is
  // finally answered with index.html (logged with the missing path). None when
  // not even index.html exists or a file cannot be decompressed (both logged).
  std::optional<PageResponse> lookup(std::string_view url_path) const;

  std::string_view content_security_policy() const { return policy_; }

 private:
  const EmbeddedFile* find(std::string_view path) const;
  std::optional<PageResponse> serve(const EmbeddedFile& file) const;

  std::span<const EmbeddedFile> files_;
  std::string_view policy_;
};

}  // namespace vespolin::host
