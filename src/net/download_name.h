// The file name a downloaded file is stored under: taken from the URL text the
// user gave (never from where redirects led, never percent-decoded), completed
// with an extension from the response's Content-Type when it has none, and fitted
// to the file system's limit on name length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vespolin::net::download {

// The name a download gets when its URL has no path segment to offer.
inline constexpr std::string_view kFallbackFileName = "download";
// The longest file name, in bytes, that Linux file systems store.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The last non-empty path segment of `url`, after every leading "https://" and
// then every leading "http://" is taken off, the rest is cut before its first
// "?" or "#", and the host is dropped; "download" when there is none.
std::string file_name_from_url(std::string_view url);

// `file_name` followed by "." and the extension that the media type of
// `content_type` (the part before ";", white space trimmed, letter case exact)
// stands for, when the name has no extension of its own (a last "." that is
// neither its first nor its last character) and the media type is a known one;
// else `file_name` unchanged.
std::string add_extension_for_content_type(std::string_view file_name, std::string_view content_type);

// `file_name` (UTF-8) shortened to at most `max_bytes` bytes: the stem is cut,
// never inside a character, so that the extension survives; an extension too
// long to leave room for a stem is cut with the rest.
std::string fit_file_name(std::string_view file_name, std::size_t max_bytes = kMaxFileNameBytes);

}  // namespace vespolin::net::download
