/*
 * Works out a file name from URL text, adds an extension by media type, and shortens names to a
 * byte limit. The last two share one rule for what counts as an extension.
 */
#include "net/download_name.h"

#include <array>
#include <utility>

#include "text/text.h"

namespace vespolin::net::download {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kExtensionByMediaType{{
    {"application/pdf", "pdf"},
    {"image/svg+xml", "svg"},
    {"text/markdown", "md"},
    {"image/png", "png"},
    {"image/gif", "gif"},
    {"image/jpeg", "jpg"},
    {"image/webp", "webp"},
    {"image/avif", "avif"},
    {"text/plain", "txt"},
}};

// Position of the "." that starts the extension, or npos when the name has none.
size_t extension_dot(std::string_view file_name) {
  // Without a dot, rfind gives npos, which is returned as it is. ".profile" and "name." count as
  // having none; "a.tar.gz" yields the last dot, at 5.
  size_t dot = file_name.rfind('.');
  if (dot == 0 || dot + 1 == file_name.size()) return std::string_view::npos;
  return dot;
}

// The longest prefix of `text` within `max_bytes` that ends on a character boundary.
std::string_view utf8_prefix(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // text[end] is the first byte dropped; while it is a UTF-8 continuation byte, the cut would
  // split a character, so it moves back.
  size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string file_name_from_url(std::string_view url) {
  std::string_view rest = url;
  while (rest.starts_with("https://")) rest.remove_prefix(8);
  while (rest.starts_with("http://")) rest.remove_prefix(7);
  // Cut first, so that a slash inside a query is not taken for a path: "host/?p=/x.png" gives
  // "download".
  rest = rest.substr(0, rest.find_first_of("?#"));
  size_t host_end = rest.find('/');
  if (host_end == std::string_view::npos) return std::string(kFallbackFileName);
  rest.remove_prefix(host_end + 1);
  while (rest.ends_with('/')) rest.remove_suffix(1);
  if (rest.empty()) return std::string(kFallbackFileName);
  size_t last_slash = rest.rfind('/');
  return std::string(last_slash == std::string_view::npos ? rest : rest.substr(last_slash + 1));
}

std::string add_extension_for_content_type(std::string_view file_name, std::string_view content_type) {
  std::string name(file_name);
  if (extension_dot(file_name) != std::string_view::npos) return name;
  std::string_view media_type = text::trim_white_space(content_type.substr(0, content_type.find(';')));
  for (const auto& [type, extension] : kExtensionByMediaType) {
    if (type == media_type) return name + "." + std::string(extension);
  }
  return name;
}

std::string fit_file_name(std::string_view file_name, size_t max_bytes) {
  if (file_name.size() <= max_bytes) return std::string(file_name);
  size_t dot = extension_dot(file_name);
  // The strict comparison leaves at least one byte for the stem: "abcdefgh.png" at 8 bytes becomes
  // "abcd.png".
  if (dot != std::string_view::npos && file_name.size() - dot < max_bytes) {
    std::string_view extension = file_name.substr(dot);
    std::string_view stem = utf8_prefix(file_name.substr(0, dot), max_bytes - extension.size());
    // The stem is empty when its first character needs more bytes than are left; the plain cut
    // below then applies.
    if (!stem.empty()) return std::string(stem) + std::string(extension);
  }
  return std::string(utf8_prefix(file_name, max_bytes));
}

}  // namespace vespolin::net::download
