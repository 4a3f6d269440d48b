#include "host/log_file.h"

#include <ctime>
#include <system_error>

namespace vespolin::host {

std::string format_log_line(std::chrono::system_clock::time_point time, platform::LogLevel level,
                            std::string_view target, std::string_view message) {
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

CappedLogFile::~CappedLogFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void CappedLogFile::reopen(bool truncate) {
  if (file_ != nullptr) std::fclose(file_);
  if (truncate) {
    std::error_code error;
    std::filesystem::remove(path_, error);
  }
  file_ = std::fopen(path_.c_str(), "ae");
  std::error_code error;
  const auto size = std::filesystem::file_size(path_, error);
  size_ = error ? 0 : size;
}

void CappedLogFile::append(std::string_view text) {
  if (size_ + text.size() > limit_) reopen(true);
  if (file_ == nullptr) return;
  size_ += std::fwrite(text.data(), 1, text.size(), file_);
  std::fflush(file_);
}

HostLogSink::HostLogSink(const std::filesystem::path& log_folder) : file_(log_folder / kLogFileName, kLogFileLimit) {}

void HostLogSink::write(platform::LogLevel level, std::string_view target, std::string_view message) {
  const std::string line = format_log_line(std::chrono::system_clock::now(), level, target, message);
  std::lock_guard guard(mutex_);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  file_.append(line);
}

}  // namespace vespolin::host
