// Files compiled into the program at build time by the embed_files tool: each
// with its URL path ("/index.html", "/assets/index-1a2b3c4d.js") and its
// Brotli-compressed bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vespolin::host {

struct EmbeddedFile {
  std::string_view path;
  std::span<const uint8_t> brotli;
};

// The build output of the front end (empty when the program was built without it).
std::span<const EmbeddedFile> page_files();
// The window icons, "/32x32.png" and "/128x128.png".
std::span<const EmbeddedFile> icon_files();

}  // namespace vespolin::host
