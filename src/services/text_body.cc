/*
 * Reads the start of a text file in blocks, trims a character split by the size limit, then checks
 * the UTF-8. The trim must come first, or one split character would make the whole text invalid.
 */
#include "services/text_body.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "io/files.h"
#include "io/unique_fd.h"
#include "text/text.h"

namespace vespolin::services::text_body {
namespace {

// The length of `bytes` without a last character that was cut short.
size_t whole_characters(std::string_view bytes) {
  const size_t end = bytes.size();
  // Steps back over continuation bytes to the lead byte. For a tail of E3 81, the lead at back = 2
  // announces three bytes, so both are cut.
  for (size_t back = 1; back <= 4 && back <= end; ++back) {
    const auto byte = static_cast<unsigned char>(bytes[end - back]);
    if ((byte & 0xC0) == 0x80) continue;
    const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? end - back : end;
  }
  return end;
}

}  // namespace

std::string read(const std::filesystem::path& file) {
  auto fd = io::open_regular_file(file);
  if (!fd) return {};
  std::string bytes;
  char buffer[1 << 16];
  bool complete = false;
  while (bytes.size() < kMaxTextBytes) {
    ssize_t count = ::read(fd->get(), buffer, std::min(sizeof buffer, kMaxTextBytes - bytes.size()));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return {};
    if (count == 0) {
      complete = true;
      break;
    }
    bytes.append(buffer, static_cast<size_t>(count));
  }
  // A file of exactly kMaxTextBytes also gets here, and keeps its last character if that is whole.
  if (!complete) bytes.resize(whole_characters(bytes));
  if (!text::is_valid_utf8(bytes)) return {};
  return bytes;
}

}  // namespace vespolin::services::text_body
