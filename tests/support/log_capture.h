// Captures the log lines written while it lives, in place of the process's sink.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/log.h"

namespace vespolin::test_support {

struct LogLine {
  platform::LogLevel level;
  std::string target;
  std::string message;
};

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> lines() const;

 private:
  class Sink;
  std::shared_ptr<Sink> sink_;
};

}  // namespace vespolin::test_support
