// Text rules shared by the commands that write notes, name items and import text:
// safe file-name stems, the excerpt stored with a text item, and the extensions
// whose files count as editable text. Every length here counts code points.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace vespolin::services::note_service {

// Extensions (lower case, without the dot) whose files the internal editor opens and
// whose text becomes an item's excerpt and full-text body. Compared exactly.
inline constexpr std::array<std::string_view, 46> EDITABLE_EXTENSIONS = {
    "md",   "markdown", "txt",  "text", "log",  "csv",  "tsv", "json", "jsonc", "xml", "yml", "yaml",
    "toml", "ini",      "conf", "cfg",  "env",  "sql",  "sh",  "bash", "zsh",   "js",  "mjs", "cjs",
    "ts",   "tsx",      "jsx",  "css",  "scss", "html", "htm", "svg",  "rs",    "go",  "py",  "rb",
    "php",  "java",     "kt",   "c",    "h",    "cpp",  "hpp", "lua",  "r",     "tex",
};

// True when `ext` equals one of EDITABLE_EXTENSIONS byte for byte (so "MD" is not editable).
bool is_editable_extension(std::string_view ext);

// The longest file name, in bytes, that the file systems we write to accept.
inline constexpr size_t kMaxFileNameBytes = 255;

// Makes a file-name stem from a user's title or name: control characters and
// \"*/:<>?\\| become "_", white space is trimmed at both ends, trailing full stops
// are dropped, an empty result becomes "note", and the stem is cut to 100 code
// points. Never empty, never "." or "..", never containing "/" or NUL.
//
// The cut also keeps the stem within kMaxFileNameBytes - `suffix_bytes` bytes, so
// that the caller can append "." and an extension (`suffix_bytes` counts both)
// without passing the file-name limit; it never cuts inside a code point and
// always keeps the first one.
std::string sanitize_file_name(std::string_view name, size_t suffix_bytes = 0);

// The excerpt of a text: leading white space removed, then the first 300 code points.
// Reads no further than that, whatever the length of the text.
std::string make_excerpt(std::string_view text);

}  // namespace vespolin::services::note_service
