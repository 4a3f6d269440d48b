/*
 * Decompresses a whole in-memory Brotli stream through a fixed buffer, appending each round's
 * output to a string until the decoder reports the end.
 */
#include "host/brotli.h"

#include <brotli/decode.h>

#include <memory>

namespace vespolin::host {

std::optional<std::string> brotli_decompress(std::span<const uint8_t> compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::string out;
  size_t available_in = compressed.size();
  const uint8_t* next_in = compressed.data();
  uint8_t buffer[64 * 1024];
  while (true) {
    size_t available_out = sizeof buffer;
    uint8_t* next_out = buffer;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    // Bytes left over after the end of the stream make the result none as well.
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return available_in == 0 ? std::optional(out) : std::nullopt;
    // The decoder got the whole input at once, so asking for more means a truncated stream; it
    // fails like corrupt data.
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;
  }
}

}  // namespace vespolin::host
