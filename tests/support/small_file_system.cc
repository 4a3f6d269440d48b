#include "support/small_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string_view>
#include <vector>

#include "support/child_process.h"

namespace vespolin::test_support {
namespace {

namespace fs = std::filesystem;

constexpr off_t kBlockBytes = 1024;

// The system program `name`, or none when it is not installed.
std::optional<fs::path> system_program(std::string_view name) {
  for (const char* folder : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) {
    fs::path program = fs::path(folder) / name;
    if (::access(program.c_str(), X_OK) == 0) return program;
  }
  return std::nullopt;
}

// Runs a system program; none when it succeeded, else why it did not.
std::optional<std::string> run_system(std::string_view name, const std::vector<std::string>& arguments) {
  auto program = system_program(name);
  if (!program) return std::string(name) + " is not installed";
  ProgramRun run = run_program(*program, arguments);
  if (run.exit_status == 0) return std::nullopt;
  return std::string(name) + " failed: " + run.err;
}

// Writes as much as the file system takes, in ever smaller pieces; the bytes written.
off_t write_until_full(int fd) {
  static const std::vector<char> kChunk(size_t{1} << 20, 'f');
  off_t written = 0;
  for (size_t size = kChunk.size(); size > 0; size /= 2) {
    for (ssize_t n; (n = ::write(fd, kChunk.data(), size)) > 0;) written += n;
  }
  return written;
}

}  // namespace

SmallFileSystem::SmallFileSystem() : mount_point_(dir_ / "mounted"), filler_(mount_point_ / "filler") {}

Result<std::unique_ptr<SmallFileSystem>, std::string> SmallFileSystem::mount(uint32_t kib) {
  if (::geteuid() != 0) return std::string("mounting a file system needs root");
  std::unique_ptr<SmallFileSystem> made(new SmallFileSystem());
  const fs::path image = made->dir_ / "image";
  write_file(image, "");
  fs::resize_file(image, uintmax_t{kib} * 1024);
  // The inode tables and the journal are written now, not by the kernel later.
  if (auto failed = run_system("mkfs.ext4", {"-q", "-F", "-b", "1024", "-m", "0", "-E",
                                             "lazy_itable_init=0,lazy_journal_init=0", image.string()})) {
    return *failed;
  }
  fs::create_directory(made->mount_point_);
  if (auto failed = run_system("mount", {"-o", "loop", image.string(), made->mount_point_.string()})) return *failed;
  made->mounted_ = true;
  return made;
}

SmallFileSystem::~SmallFileSystem() {
  if (mounted_) (void)run_system("umount", {mount_point_.string()});
}

void SmallFileSystem::fill() {
  int fd = ::open(filler_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << filler_;
  // Blocks held back for the file system's own records while data waits to be
  // written come free again once it is on disk: fill until nothing more fits.
  while (write_until_full(fd) > 0) ::fsync(fd);
  ::close(fd);
}

bool SmallFileSystem::free_block() {
  std::error_code error;
  const auto size = static_cast<off_t>(fs::file_size(filler_, error));
  if (error || size == 0) return false;
  return ::truncate(filler_.c_str(), (size - 1) / kBlockBytes * kBlockBytes) == 0;
}

}  // namespace vespolin::test_support
