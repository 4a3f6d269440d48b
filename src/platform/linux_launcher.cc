/*
 * Opens and reveals files by running other programs, in one of two ways. A detached start reports
 * only that the program could not start; a helper run also waits up to the grace period and turns
 * a bad exit into an error. Reveal needs that second way, because the failure of its first command
 * decides whether the folder is opened instead.
 */
#include "platform/linux_launcher.h"

#include "platform/log.h"
#include "platform/process.h"

namespace vespolin::platform {

std::string file_uri(const std::filesystem::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  // Unsigned, so that bytes from 0x80 up give a table index of 8 to 15 and not a negative one:
  // 0xE3 becomes "%E3".
  for (unsigned char byte : path.string()) {
    bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                 byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
    if (plain) {
      uri += static_cast<char>(byte);
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0x0F];
    }
  }
  return uri;
}

Result<void> LinuxLauncher::run_helper(std::vector<std::string> argv, const std::vector<std::string>& extra) const {
  std::string program = argv.empty() ? std::string() : argv.front();
  argv.insert(argv.end(), extra.begin(), extra.end());
  VESPOLIN_TRY_ASSIGN(pid, process::spawn(argv));
  std::optional<int> status = process::wait_briefly(pid, commands_.grace);
  // No status means no failure was seen in time, which counts as success.
  if (!status) return {};
  if (std::string failure = process::describe_failure(program, *status); !failure.empty()) {
    return AppError::library(std::move(failure));
  }
  return {};
}

Result<void> LinuxLauncher::start_detached(const std::vector<std::string>& argv) const {
  VESPOLIN_TRY_ASSIGN(pid, process::spawn(argv));
  // An ended child stays a zombie until someone collects it.
  process::reap_in_background(pid);
  return {};
}

Result<void> LinuxLauncher::open_default(const std::filesystem::path& file) {
  std::vector<std::string> argv = commands_.opener;
  argv.push_back(file.string());
  return start_detached(argv);
}

Result<void> LinuxLauncher::open_with(const std::filesystem::path& app, const std::filesystem::path& file) {
  return start_detached({app.string(), file.string()});
}

Result<void> LinuxLauncher::reveal(const std::filesystem::path& file) {
  // The URI is percent-encoded, so it holds no quote or backslash to escape in the GVariant text.
  auto shown = run_helper(commands_.show_items, {"['" + file_uri(file) + "']", "''"});
  if (shown) return {};
  log_info("platform::linux_launcher",
           "ファイルマネージャーで表示できないため、フォルダを開きます: " + shown.error().display());
  // The first failure is only logged; the caller gets the outcome of this fallback.
  return run_helper(commands_.opener, {file.parent_path().string()});
}

}  // namespace vespolin::platform
