// Work on a list of files done a few files ahead of the caller, on threads of
// its own, while the caller uses the results one by one in list order.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <utility>
#include <vector>

#include "error.h"
#include "platform/thread_pool.h"

namespace vespolin::platform {

template <typename T>
class ReadAhead {
 public:
  using Work = std::function<Result<T>(const std::filesystem::path&)>;

  // `sources` must outlive the object; `work` runs on the object's threads.
  ReadAhead(const std::vector<std::filesystem::path>& sources, Work work) : sources_(sources), work_(std::move(work)) {
    // A single source is worked on in the caller's thread: no threads to start for it.
    if (sources.size() > 1) pool_ = std::make_unique<ThreadPool>(kThreads);
  }

  // The result of the next source in list order; call once per source.
  Result<T> next() {
    if (!pool_) return work_(sources_[started_++]);
    start_more();
    Result<T> result = pending_.front().get();
    pending_.pop_front();
    start_more();
    return result;
  }

 private:
  // Hashing and EXIF parsing are the slow part of examining a source; two
  // threads keep them ahead of the recording that follows them.
  static constexpr size_t kThreads = 2;
  static constexpr size_t kWindow = 4;

  void start_more() {
    while (pending_.size() < kWindow && started_ < sources_.size()) {
      auto task = std::make_shared<std::packaged_task<Result<T>()>>(
          [this, &source = sources_[started_]] { return work_(source); });
      pending_.push_back(task->get_future());
      pool_->spawn([task] { (*task)(); });
      ++started_;
    }
  }

  const std::vector<std::filesystem::path>& sources_;
  Work work_;
  size_t started_ = 0;
  std::deque<std::future<Result<T>>> pending_;
  // Declared last: destroyed first, finishing the work still running.
  std::unique_ptr<ThreadPool> pool_;
};

}  // namespace vespolin::platform
