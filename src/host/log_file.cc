/*
 * Formats log lines and writes them to standard output and a size-limited file. HostLogSink builds
 * the line and holds the lock, while CappedLogFile tracks the file's size in size_ and replaces
 * the file before a write that would pass the limit.
 */
#include "host/log_file.h"

#include <fcntl.h>

#include <ctime>
#include <system_error>

#include "io/files.h"

namespace vespolin::host {

std::string format_log_line(std::chrono::system_clock::time_point time, platform::LogLevel level,
                            std::string_view target, std::string_view message) {
  // The numeric value of the level is the index here, so the order must match the LogLevel
  // enumeration.
  static constexpr std::string_view kLevels[] = {"ERROR", "WARN", "INFO", "DEBUG"};
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "[%Y-%m-%d][%H:%M:%S]", &utc);
  std::string line = stamp;
  line += "[";
  line += kLevels[static_cast<int>(level)];
  line += "][";
  line += target;
  line += "] ";
  line += message;
  line += "\n";
  return line;
}

CappedLogFile::CappedLogFile(std::filesystem::path path, uint64_t limit) : path_(std::move(path)), limit_(limit) {
  std::error_code error;
  std::filesystem::create_directories(path_.parent_path(), error);
  reopen(false);
}

void CappedLogFile::reopen(bool truncate) {
  file_ = io::UniqueFd();
  if (truncate) {
    std::error_code error;
    std::filesystem::remove(path_, error);
  }
  file_ = io::UniqueFd(::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
  std::error_code error;
  // The size is read from disk, so what an earlier run left in the file counts towards the limit.
  const auto size = std::filesystem::file_size(path_, error);
  size_ = error ? 0 : size;
}

void CappedLogFile::append(std::string_view text) {
  // With the limit of 40,000, a 60-byte line after 39,950 bytes would reach 40,010 and starts a
  // new file. A text longer than the limit is still written whole, to a fresh file.
  if (size_ + text.size() > limit_) reopen(true);
  if (!file_.valid()) return;
  if (io::Files::system().write_all(file_.get(), text, path_.string())) size_ += text.size();
}

HostLogSink::HostLogSink(const std::filesystem::path& log_folder) : file_(log_folder / kLogFileName, kLogFileLimit) {}

void HostLogSink::write(platform::LogLevel level, std::string_view target, std::string_view message) {
  const std::string line = format_log_line(std::chrono::system_clock::now(), level, target, message);
  // One lock covers both outputs, so lines appear in the same order in each. The time is taken
  // before the lock, so under contention neighbouring stamps can be slightly out of order.
  std::lock_guard guard(mutex_);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  file_.append(line);
}

}  // namespace vespolin::host
