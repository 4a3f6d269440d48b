#include "services/text_body.h"

#include <sys/stat.h>

#include "platform/files.h"

namespace vespolin::services::text_body {

std::string read(const std::filesystem::path& file) {
  // Opening a FIFO or a device for reading could block or never end.
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return "";
  auto text = platform::read_text_file(file, kMaxTextBytes);
  return text ? std::move(text).value() : "";
}

}  // namespace vespolin::services::text_body
