/*
 * Passes log lines to one process-wide sink, kept in a slot behind a mutex. A line's writer copies
 * the shared pointer under the lock and writes after releasing it, so a sink replaced meanwhile
 * lives until that write ends.
 */
#include "platform/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace vespolin::platform {
namespace {

class StderrSink : public LogSink {
 public:
  void write(LogLevel level, std::string_view target, std::string_view message) override {
    // Indexed by the LogLevel value, so the order must match the enum.
    static constexpr std::string_view kNames[] = {"ERROR", "WARN", "INFO", "DEBUG"};
    std::string line = "[" + std::string(kNames[static_cast<int>(level)]) + "][" + std::string(target) + "] " +
                       std::string(message) + "\n";
    std::fputs(line.c_str(), stderr);
  }
};

struct SinkSlot {
  std::mutex mutex;
  std::shared_ptr<LogSink> sink = std::make_shared<StderrSink>();
};

SinkSlot& slot() {
  static SinkSlot instance;
  return instance;
}

}  // namespace

void set_log_sink(std::shared_ptr<LogSink> sink) {
  std::lock_guard guard(slot().mutex);
  slot().sink = sink ? std::move(sink) : std::make_shared<StderrSink>();
}

void log(LogLevel level, std::string_view target, std::string_view message) {
  std::shared_ptr<LogSink> sink;
  {
    std::lock_guard guard(slot().mutex);
    sink = slot().sink;
  }
  // Debug lines are dropped here, whichever sink is installed.
  if (level != LogLevel::Debug) sink->write(level, target, message);
}

}  // namespace vespolin::platform
