// Files that fail as a full or a failing disk does, for the tests of what a
// failed write leaves behind: the calls that put bytes on disk or move a file
// into place fail from a chosen one on, or write less than asked.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <limits>
#include <string>

#include "io/files.h"

namespace vespolin::test_support {

class FaultyFiles : public io::Files {
 public:
  enum class Call {
    Write,   // write, clone and copy_file_range: each puts bytes into a file
    Sync,    // fsync and fdatasync
    Rename,  // rename
  };

  // The `nth` call of `call` (counting from 1, calls made so far included) and
  // every one after it fail with `error`: a full disk stays full. `nth` 0:
  // none fails any more.
  void fail_from(Call call, int nth, int error);
  // Every write or copy moves at most `bytes` bytes, as a write cut short by a
  // signal or a nearly full disk does.
  void write_at_most(size_t bytes) { write_limit_ = bytes; }
  // The calls of `call` made so far.
  int count(Call call) const { return slot(call).made; }

 protected:
  ssize_t write_call(int fd, const void* bytes, size_t size) override;
  int clone_call(int in, int out) override;
  ssize_t copy_range_call(int in, int out, size_t size) override;
  int fsync_call(int fd) override;
  int fdatasync_call(int fd) override;
  int rename_call(const char* from, const char* to) override;

 private:
  struct Slot {
    std::atomic<int> made{0};
    std::atomic<int> failing_from{0};  // 0: never
    std::atomic<int> error{0};
  };
  Slot& slot(Call call) { return slots_[static_cast<size_t>(call)]; }
  const Slot& slot(Call call) const { return slots_[static_cast<size_t>(call)]; }
  // Counts a call of `call`; true, with errno set, when it is to fail.
  bool fails(Call call);

  std::array<Slot, 3> slots_;
  std::atomic<size_t> write_limit_{std::numeric_limits<size_t>::max()};
};

// The system's text for `error` as an I/O error carries it, such as
// "No space left on device (os error 28)".
std::string os_error_text(int error);

}  // namespace vespolin::test_support
