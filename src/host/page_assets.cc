/*
 * Answers page requests from the embedded files. lookup() turns a URL path into candidate names,
 * find() matches them against the table, and serve() decompresses the match and adds its content
 * type and, for HTML, the security policy. A path that matches nothing gets index.html, so a
 * missing file still produces a page.
 */
#include "host/page_assets.h"

#include <string>

#include "error.h"
#include "host/brotli.h"
#include "platform/log.h"

namespace vespolin::host {
namespace {

constexpr std::string_view kLogTarget = "host::page_assets";
constexpr std::string_view kIndex = "index.html";

// Only the last component is searched, so "/v1.2/readme" has no extension, while
// "/assets/index-1a2b3c4d.js" gives "js".
std::string_view extension_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
  struct Entry {
    std::string_view extension;
    std::string_view content_type;
  };
  static constexpr Entry kTypes[] = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"wasm", "application/wasm"},
      {"txt", "text/plain; charset=utf-8"},
  };
  // The comparison is case-sensitive: "PNG" is not in the table and falls through to the generic
  // binary type.
  const std::string_view extension = extension_of(path);
  for (const auto& entry : kTypes) {
    if (entry.extension == extension) return entry.content_type;
  }
  return "application/octet-stream";
}

// Returns a pointer into files_, or null. The size test also ensures that the table path has at
// least one character, so substr(1) cannot throw.
const EmbeddedFile* PageAssets::find(std::string_view path) const {
  for (const auto& file : files_) {
    // Table paths carry their leading slash; lookups do not.
    if (file.path.size() == path.size() + 1 && file.path.substr(1) == path) return &file;
  }
  return nullptr;
}

std::optional<PageResponse> PageAssets::serve(const EmbeddedFile& file) const {
  auto body = brotli_decompress(file.brotli);
  if (!body) {
    platform::log(platform::LogLevel::Error, kLogTarget,
                  format_message("埋め込みファイルを展開できません: {}", {file.path}));
    // A damaged file gives no response at all; lookup() passes that on without trying another
    // candidate or index.html.
    return std::nullopt;
  }
  PageResponse response;
  response.path = std::string(file.path.substr(1));
  response.content_type = std::string(content_type_for(file.path));
  response.body = std::move(*body);
  // The policy depends on the file actually served, so index.html carries it even when it stands
  // in for another path.
  if (extension_of(file.path) == "html") response.content_security_policy = policy_;
  return response;
}

std::optional<PageResponse> PageAssets::lookup(std::string_view url_path) const {
  std::string path(url_path.starts_with('/') ? url_path.substr(1) : url_path);
  if (path.empty()) path = kIndex;
  // The exact name wins over the derived ones: "/settings" tries "settings", then "settings.html",
  // then "settings/index.html".
  for (const std::string& candidate : {path, path + ".html", path + "/index.html"}) {
    if (const EmbeddedFile* file = find(candidate)) return serve(*file);
  }
  if (const EmbeddedFile* index = find(kIndex)) {
    platform::log_info(kLogTarget, format_message("埋め込みファイルがないため index.html を返します: {}", {path}));
    // The content type comes from index.html, not from the request, so a missing "/assets/a.js" is
    // answered as text/html.
    return serve(*index);
  }
  platform::log(platform::LogLevel::Error, kLogTarget,
                format_message("埋め込みファイルに index.html がありません (要求: {})", {path}));
  return std::nullopt;
}

}  // namespace vespolin::host
