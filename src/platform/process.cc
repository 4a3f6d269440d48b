/*
 * Starts child programs with posix_spawnp and collects their exit with waitpid. A pid from spawn
 * goes to either the background reaper or the brief wait, not both, since an exit can be collected
 * only once. The brief wait passes a child that outlasts its grace period on to the reaper itself,
 * so its caller has nothing left to collect.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>

extern char** environ;

namespace vespolin::platform::process {
namespace {

// posix_spawn's attribute and file-action objects, released on every path.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_init(&actions_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  // A copy would make two destructors release the same spawn objects.
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Returns 0 or the error number of the first step that failed.
  int prepare() {
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // The child must not inherit blocked signals or ignored SIGPIPE/SIGCHLD from this program.
    short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (int error = posix_spawnattr_setflags(&attributes_, flags)) return error;
    if (int error = posix_spawnattr_setsigmask(&attributes_, &none)) return error;
    if (int error = posix_spawnattr_setsigdefault(&attributes_, &all)) return error;
    if (int error = posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0)) return error;
    // The library's lock file and database must not stay open in a program that outlives us.
    return posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
  }

  const posix_spawnattr_t* attributes() const { return &attributes_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

}  // namespace

Result<pid_t> spawn(const std::vector<std::string>& argv) {
  if (argv.empty()) return AppError::io("起動するプログラムがありません");
  std::vector<char*> args;
  // The pointers refer to the strings in `argv`, which must stay unchanged until the spawn call
  // returns. The cast only fits the C signature; posix_spawnp does not modify the strings.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  SpawnSetup setup;
  int error = setup.prepare();
  pid_t pid = 0;
  if (error == 0) error = posix_spawnp(&pid, args[0], setup.actions(), setup.attributes(), args.data(), environ);
  // The posix_spawn functions return the error number instead of setting errno, so `error` is what
  // gets translated.
  if (error != 0) return AppError::io(argv[0] + ": " + std::strerror(error));
  return pid;
}

void reap_in_background(pid_t pid) {
  // Each child gets a thread of its own that blocks until the child ends; a wait interrupted by a
  // signal is repeated.
  std::thread([pid] {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

std::optional<int> wait_briefly(pid_t pid, std::chrono::milliseconds grace) {
  auto deadline = std::chrono::steady_clock::now() + grace;
  while (true) {
    int status = 0;
    pid_t ended = waitpid(pid, &status, WNOHANG);
    // With WNOHANG, waitpid gives 0 while the child runs. The deadline is tested after this, so
    // even a grace of zero polls once.
    if (ended == pid) return status;
    if (ended < 0 && errno != EINTR) return std::nullopt;  // already collected elsewhere: nothing to report
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  reap_in_background(pid);
  return std::nullopt;
}

std::string describe_failure(std::string_view program, int wait_status) {
  if (WIFEXITED(wait_status)) {
    if (WEXITSTATUS(wait_status) == 0) return {};
    return format_message("{} が終了コード {} で終了しました", {program, std::to_string(WEXITSTATUS(wait_status))});
  }
  // A status that is neither an exit nor a signal death is reported as signal 0.
  int signal_number = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
  return format_message("{} がシグナル {} で終了しました", {program, std::to_string(signal_number)});
}

}  // namespace vespolin::platform::process
