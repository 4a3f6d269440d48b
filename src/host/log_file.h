// The program's log: every line to standard output and to one log file in the
// application's log folder. When the lines to be written would take the file
// past its size limit, the file is deleted first and the lines start a new one,
// so only the current file is ever kept.
//
// Line format, UTC: [YYYY-MM-DD][HH:MM:SS][LEVEL][target] message
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "io/unique_fd.h"
#include "platform/log.h"

namespace vespolin::host {

inline constexpr uint64_t kLogFileLimit = 40'000;
inline constexpr std::string_view kLogFileName = "vespolin.log";

// One log line with its line break.
std::string format_log_line(std::chrono::system_clock::time_point time, platform::LogLevel level,
                            std::string_view target, std::string_view message);

// The log file with its size rule. Not thread-safe by itself.
class CappedLogFile {
 public:
  CappedLogFile(std::filesystem::path path, uint64_t limit);
  CappedLogFile(const CappedLogFile&) = delete;
  CappedLogFile& operator=(const CappedLogFile&) = delete;

  // Appends `text`, starting a new file first when it would pass the limit.
  // Failures to write are dropped: the log must never stop the program.
  void append(std::string_view text);

 private:
  void reopen(bool truncate);

  std::filesystem::path path_;
  uint64_t limit_;
  uint64_t size_ = 0;
  io::UniqueFd file_;
};

// The process's log sink: standard output and the capped log file.
class HostLogSink : public platform::LogSink {
 public:
  explicit HostLogSink(const std::filesystem::path& log_folder);
  void write(platform::LogLevel level, std::string_view target, std::string_view message) override;

 private:
  std::mutex mutex_;
  CappedLogFile file_;
};

}  // namespace vespolin::host
