/*
 * Guards a library folder in two layers: a pid file that other processes read, and a process-wide
 * table counting this process's own holds. Taking a lock opens the folder, then, under the table's
 * mutex and the folder's flock, decides between sharing, refusing and replacing the file. Letting
 * go lowers the count and, at zero, deletes the file through the descriptor kept open.
 */
#include "library/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "io/files.h"
#include "io/unique_fd.h"
#include "text/text.h"

namespace vespolin::library::lock {
namespace {

constexpr const char* kLockFileName = ".lock";

// Holds of lock files taken by this process, by library folder.
struct HeldLocks {
  std::mutex mutex;
  std::map<FolderIdentity, int> holds;
};

HeldLocks& held_locks() {
  static HeldLocks instance;
  return instance;
}

// An exclusive flock on an open folder for the duration of a scope.
class FolderGuard {
 public:
  explicit FolderGuard(int folder) : fd_(folder) { ::flock(fd_, LOCK_EX); }
  ~FolderGuard() { ::flock(fd_, LOCK_UN); }
  FolderGuard(const FolderGuard&) = delete;
  FolderGuard& operator=(const FolderGuard&) = delete;

 private:
  // Borrowed, not owned: the descriptor must stay open until the guard has unlocked it.
  int fd_;
};

// None means the file could not be opened or read; an empty file gives an empty text, which
// parse_pid rejects. O_NOFOLLOW makes a symbolic link count as unreadable, and the size bound
// keeps a huge file from being loaded whole.
std::optional<std::string> read_small_file(const std::filesystem::path& path) {
  io::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return std::nullopt;
  std::string text;
  char buffer[256];
  while (text.size() < 4096) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

Result<void> write_own_pid(const std::filesystem::path& path) {
  // The lock path was checked free above; O_EXCL makes sure nobody else made it since.
  return io::Files::system().write_new_file(path, std::to_string(::getpid()), 0644);
}

}  // namespace

std::optional<uint32_t> parse_pid(std::string_view text) {
  std::string_view digits = text::trim_white_space(text);
  // from_chars takes no plus sign, so one is dropped first: "+42" gives 42, while "++42" fails the
  // digit check below.
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

Result<LockFile> LockFile::acquire(const std::filesystem::path& root) {
  io::UniqueFd folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return AppError::from_errno(errno, root.string());
  // Read from the descriptor, not the path, so identity and flock concern the same folder even if
  // it is renamed meanwhile.
  std::optional<FolderIdentity> identity = FolderIdentity::of_open(folder.get());
  if (!identity) return AppError::from_errno(errno, root.string());
  const std::filesystem::path path = root / kLockFileName;
  HeldLocks& held = held_locks();
  std::lock_guard process_guard(held.mutex);
  FolderGuard folder_guard(folder.get());

  auto own = held.holds.find(*identity);
  std::optional<std::string> text = read_small_file(path);
  if (text) {
    std::optional<uint32_t> pid = parse_pid(*text);
    // The range matters to kill: 0 would address our own process group, and a number above
    // INT32_MAX would turn negative in the cast.
    bool valid_pid = pid && *pid > 0 && *pid <= static_cast<uint32_t>(INT32_MAX);
    bool mine = valid_pid && static_cast<pid_t>(*pid) == ::getpid();
    if (mine && own != held.holds.end()) {
      ++own->second;
      return LockFile(std::move(folder), *identity);
    }
    if (valid_pid && !mine && process_exists(static_cast<pid_t>(*pid))) {
      return AppError::library(format_message(
          "このライブラリは別のプロセス (PID {}) が開いています。クラウド同期越しの同時アクセスはサポートされません",
          {std::to_string(*pid)}));
    }
  }
  // Free: nothing there, unreadable, malformed, stale, or an earlier process with our id.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return AppError::from_errno(errno, path.string());
  VESPOLIN_TRY(write_own_pid(path));
  // Recorded after the file is written, so a failed write adds no hold.
  held.holds[*identity] = 1;
  return LockFile(std::move(folder), *identity);
}

void LockFile::release() {
  if (!folder_.valid()) return;
  HeldLocks& held = held_locks();
  std::lock_guard guard(held.mutex);
  auto found = held.holds.find(identity_);
  // With two holds, the first release goes from 2 to 1 and leaves the file; the second reaches 0
  // and deletes it.
  if (found != held.holds.end() && --found->second > 0) {
    folder_.close();
    return;
  }
  if (found != held.holds.end()) held.holds.erase(found);
  ::unlinkat(folder_.get(), kLockFileName, 0);
  folder_.close();
}

}  // namespace vespolin::library::lock
