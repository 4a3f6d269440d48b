/*
 * Stands in for host services with in-memory state guarded by a mutex in each fake. Recorded calls
 * are appended to vectors, and the accessors return copies, so a test can read them while another
 * thread still records. Refusals are set up beforehand with refuse_named or fail_with, and a call
 * refused that way leaves no record. ManualPool runs its tasks on the thread that asks for them,
 * outside its lock.
 */
#include "support/fake_host.h"

#include <chrono>

namespace vespolin::test_support {

void FakeEventSink::emit(std::string_view event, const json::Value& payload) {
  {
    std::lock_guard guard(mutex_);
    events_.emplace_back(std::string(event), payload);
  }
  // Notifying after the lock is released lets a woken waiter take the mutex at once.
  sent_.notify_all();
}

std::vector<std::pair<std::string, json::Value>> FakeEventSink::events() const {
  std::lock_guard guard(mutex_);
  return events_;
}

bool FakeEventSink::wait_for(size_t count) {
  std::unique_lock lock(mutex_);
  // The predicate looks at the total, so events sent before the wait began count too.
  return sent_.wait_for(lock, std::chrono::minutes(1), [&] { return events_.size() >= count; });
}

void ManualPool::spawn(std::function<void()> task) {
  std::lock_guard guard(mutex_);
  tasks_.push_back(std::move(task));
}

size_t ManualPool::run_all() {
  // Batches are drawn until one is empty: two tasks that together queue one more give 2 + 1 = 3.
  size_t ran = 0;
  while (size_t batch = run_queued()) ran += batch;
  return ran;
}

size_t ManualPool::run_queued() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard guard(mutex_);
    // Taking the tasks out first lets a running task call spawn, which locks the same
    // non-recursive mutex.
    batch.swap(tasks_);
  }
  for (auto& task : batch) task();
  return batch.size();
}

bool ManualPool::run_first() {
  std::function<void()> first;
  {
    std::lock_guard guard(mutex_);
    if (tasks_.empty()) return false;
    first = std::move(tasks_.front());
    tasks_.erase(tasks_.begin());
  }
  first();
  return true;
}

size_t ManualPool::pending() const {
  std::lock_guard guard(mutex_);
  return tasks_.size();
}

Result<void> FakeFileScope::allow_directory(const std::filesystem::path& folder) {
  std::lock_guard guard(mutex_);
  if (refused_name_ && folder.filename() == *refused_name_) return AppError::io("scope refused " + folder.string());
  allowed_.push_back(folder);
  return {};
}

std::vector<std::filesystem::path> FakeFileScope::allowed() const {
  std::lock_guard guard(mutex_);
  return allowed_;
}

void FakeFileScope::refuse_named(std::string name) {
  std::lock_guard guard(mutex_);
  refused_name_ = std::move(name);
}

Result<platform::ClipboardImage> FakeClipboard::read_image() {
  std::lock_guard guard(mutex_);
  if (!image_) return AppError::invalid_input("no image on the clipboard");
  return *image_;
}

void FakeClipboard::set_image(platform::ClipboardImage image) {
  std::lock_guard guard(mutex_);
  image_ = std::move(image);
}

Result<void> FakeLauncher::open_default(const std::filesystem::path& file) { return record({"default", {}, file}); }

Result<void> FakeLauncher::open_with(const std::filesystem::path& app, const std::filesystem::path& file) {
  return record({"with", app, file});
}

Result<void> FakeLauncher::reveal(const std::filesystem::path& file) { return record({"reveal", {}, file}); }

std::vector<FakeLauncher::Launch> FakeLauncher::launches() const {
  std::lock_guard guard(mutex_);
  return launches_;
}

void FakeLauncher::fail_with(std::optional<AppError> error) {
  std::lock_guard guard(mutex_);
  failure_ = std::move(error);
}

Result<void> FakeLauncher::record(Launch launch) {
  std::lock_guard guard(mutex_);
  // The failure stays set for later launches until fail_with is given an empty optional.
  if (failure_) return *failure_;
  launches_.push_back(std::move(launch));
  return {};
}

}  // namespace vespolin::test_support
