// Collects the log lines written while it lives, in place of the process's sink.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/log.h"

namespace vespolin::testing {

struct LogLine {
  platform::LogLevel level;
  std::string target;
  std::string message;
};

class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<Sink>()) { platform::set_log_sink(sink_); }
  ~LogCapture() { platform::set_log_sink(nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> lines() const {
    std::lock_guard guard(sink_->mutex);
    return sink_->lines;
  }

 private:
  struct Sink : platform::LogSink {
    void write(platform::LogLevel level, std::string_view target, std::string_view message) override {
      std::lock_guard guard(mutex);
      lines.push_back({level, std::string(target), std::string(message)});
    }
    mutable std::mutex mutex;
    std::vector<LogLine> lines;
  };
  std::shared_ptr<Sink> sink_;
};

}  // namespace vespolin::testing
