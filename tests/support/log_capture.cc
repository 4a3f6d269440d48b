/*
 * Collects log lines in a sink installed from construction to destruction. The destructor sets a
 * null sink, not the one in place before, so captures must not overlap.
 */
#include "support/log_capture.h"

namespace vespolin::test_support {

class LogCapture::Sink : public platform::LogSink {
 public:
  void write(platform::LogLevel level, std::string_view target, std::string_view message) override {
    std::lock_guard guard(mutex);
    lines.push_back({level, std::string(target), std::string(message)});
  }
  mutable std::mutex mutex;
  std::vector<LogLine> lines;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) { platform::set_log_sink(sink_); }

LogCapture::~LogCapture() { platform::set_log_sink(nullptr); }

std::vector<LogLine> LogCapture::lines() const {
  // Other threads may still be logging while the lines are copied.
  std::lock_guard guard(sink_->mutex);
  return sink_->lines;
}

}  // namespace vespolin::test_support
