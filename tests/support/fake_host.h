// In-memory stand-ins for the desktop facilities the core reaches through
// platform/host.h. Each records what it was asked to do; none needs a desktop.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host.h"

namespace vespolin::test_support {

// Records every event sent to the page.
class FakeEventSink : public platform::EventSink {
 public:
  void emit(std::string_view event, const json::Value& payload) override;
  std::vector<std::pair<std::string, json::Value>> events() const;
  // Waits until `count` events have been sent in all; false when they have not
  // within a minute.
  bool wait_for(size_t count);

 private:
  mutable std::mutex mutex_;
  std::condition_variable sent_;
  std::vector<std::pair<std::string, json::Value>> events_;
};

// Runs each task at once on the calling thread.
class InlinePool : public platform::BlockingPool {
 public:
  void spawn(std::function<void()> task) override { task(); }
};

// Keeps the tasks until the test runs them, to see what happens before they do.
class ManualPool : public platform::BlockingPool {
 public:
  void spawn(std::function<void()> task) override;
  // Runs the queued tasks, including tasks they queue; returns how many ran.
  size_t run_all();
  // Runs the tasks queued now; those they queue wait. Returns how many ran.
  size_t run_queued();
  // Runs the task queued first; those it queues wait. False when none was queued.
  bool run_first();
  size_t pending() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
};

// Records the folders the page may read; can be told to refuse one.
class FakeFileScope : public platform::LocalFileScope {
 public:
  Result<void> allow_directory(const std::filesystem::path& folder) override;
  std::vector<std::filesystem::path> allowed() const;
  // Folders whose name (last component) equals `name` are refused from now on.
  void refuse_named(std::string name);

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> allowed_;
  std::optional<std::string> refused_name_;
};

// Gives the image it was set up with, or fails as an empty clipboard does.
class FakeClipboard : public platform::ClipboardReader {
 public:
  Result<platform::ClipboardImage> read_image() override;
  void set_image(platform::ClipboardImage image);

 private:
  std::mutex mutex_;
  std::optional<platform::ClipboardImage> image_;
};

// Records every launch; can be told to fail them all.
class FakeLauncher : public platform::Launcher {
 public:
  struct Launch {
    std::string how;  // "default", "with" or "reveal"
    std::filesystem::path app;
    std::filesystem::path file;
  };
  Result<void> open_default(const std::filesystem::path& file) override;
  Result<void> open_with(const std::filesystem::path& app, const std::filesystem::path& file) override;
  Result<void> reveal(const std::filesystem::path& file) override;
  std::vector<Launch> launches() const;
  void fail_with(std::optional<AppError> error);

 private:
  Result<void> record(Launch launch);
  mutable std::mutex mutex_;
  std::vector<Launch> launches_;
  std::optional<AppError> failure_;
};

}  // namespace vespolin::test_support
