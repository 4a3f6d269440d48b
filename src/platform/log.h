// Logging: warnings and information lines with the module path of the reporting
// code as their target ("commands::library"). The desktop layer installs the sink
// that writes standard output and the log file; until then lines go to stderr.
#pragma once

#include <memory>
#include <string_view>

namespace vespolin::platform {

enum class LogLevel { Error, Warn, Info, Debug };

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write(LogLevel level, std::string_view target, std::string_view message) = 0;
};

// Replaces the process-wide sink (null restores the stderr sink).
void set_log_sink(std::shared_ptr<LogSink> sink);

void log(LogLevel level, std::string_view target, std::string_view message);
inline void log_warn(std::string_view target, std::string_view message) { log(LogLevel::Warn, target, message); }
inline void log_info(std::string_view target, std::string_view message) { log(LogLevel::Info, target, message); }

}  // namespace vespolin::platform
