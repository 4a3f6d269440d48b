/*
 * Puts failures between io::Files and the system: each override counts its call, then either
 * returns -1 with errno set or passes on to the base class. Write, clone and range copy share one
 * counter, as do the two syncs.
 */
#include "support/faulty_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vespolin::test_support {

void FaultyFiles::fail_from(Call call, int nth, int error) {
  // The error is stored before the threshold, so a thread that sees the new threshold finds its
  // error in place.
  slot(call).error = error;
  slot(call).failing_from = nth;
}

bool FaultyFiles::fails(Call call) {
  Slot& counted = slot(call);
  const int number = ++counted.made;
  const int from = counted.failing_from;
  // With failing_from 3, calls 1 and 2 pass and call 3 onwards fails; failed calls are counted
  // too.
  if (from == 0 || number < from) return false;
  errno = counted.error;
  return true;
}

ssize_t FaultyFiles::write_call(int fd, const void* bytes, size_t size) {
  if (fails(Call::Write)) return -1;
  return Files::write_call(fd, bytes, std::min<size_t>(size, write_limit_));
}

int FaultyFiles::clone_call(int in, int out) {
  // A clone turned down below for the size limit has already used up one Write number.
  if (fails(Call::Write)) return -1;
  // A clone is all or nothing: one limited in size takes the copying path instead.
  if (write_limit_ != std::numeric_limits<size_t>::max()) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return Files::clone_call(in, out);
}

ssize_t FaultyFiles::copy_range_call(int in, int out, size_t size) {
  if (fails(Call::Write)) return -1;
  return Files::copy_range_call(in, out, std::min<size_t>(size, write_limit_));
}

int FaultyFiles::fsync_call(int fd) { return fails(Call::Sync) ? -1 : Files::fsync_call(fd); }

int FaultyFiles::fdatasync_call(int fd) { return fails(Call::Sync) ? -1 : Files::fdatasync_call(fd); }

int FaultyFiles::rename_call(const char* from, const char* to) {
  return fails(Call::Rename) ? -1 : Files::rename_call(from, to);
}

std::string os_error_text(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

}  // namespace vespolin::test_support
