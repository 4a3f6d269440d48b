// Brotli decompression of embedded files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vespolin::host {

// The decompressed bytes, or none when `compressed` is not a complete Brotli stream.
std::optional<std::string> brotli_decompress(std::span<const uint8_t> compressed);

}  // namespace vespolin::host
