/*
 * Judges URLs by their text alone, without a full parse: by scheme for what the desktop may open,
 * by origin prefix for what counts as a page.
 */
#include "host/url_policy.h"

#include <algorithm>

namespace vespolin::host {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::string> url_scheme(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_ascii_alpha(url[0])) return std::nullopt;
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    scheme += to_lower(c);
  }
  return scheme;
}

bool is_openable_url(std::string_view url) {
  static constexpr std::string_view kOpenable[] = {"http", "https", "mailto", "tel"};
  const auto scheme = url_scheme(url);
  return scheme && std::find(std::begin(kOpenable), std::end(kOpenable), *scheme) != std::end(kOpenable);
}

bool is_page_url(std::string_view url) {
  if (!url.starts_with(kPageOrigin)) return false;
  const std::string_view rest = url.substr(kPageOrigin.size());
  return rest.empty() || rest.starts_with('/');
}

}  // namespace vespolin::host
