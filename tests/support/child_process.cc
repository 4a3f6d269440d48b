/*
 * Starts a program with fork and exec and collects how it ended and what it wrote. The constructor
 * sends the child's output to two files in a temporary folder, and wait reads them once the child
 * has ended. Using files rather than pipes means the child cannot block on a full pipe while
 * nobody reads.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vespolin::test_support {
namespace {

// Points `target_fd` at `file`; in the child, where only async-signal-safe calls belong.
bool redirect(const char* file, int flags, int target_fd) {
  int fd = ::open(file, flags, 0600);
  if (fd < 0) return false;
  // The copy made by dup2 does not carry O_CLOEXEC, so the target stays open across exec.
  bool done = ::dup2(fd, target_fd) >= 0;
  ::close(fd);
  return done;
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           std::optional<uid_t> run_as_user) {
  // Everything the child needs is prepared before fork: it may only exec.
  const std::string out_file = (output_dir_ / "out").string();
  const std::string err_file = (output_dir_ / "err").string();
  std::vector<std::string> argv_text{program.string()};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers are taken only when argv_text is complete, as a growing vector would move its
  // strings.
  for (std::string& argument : argv_text) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ == 0) {
    constexpr int kWrite = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    bool ready = redirect("/dev/null", O_RDONLY, STDIN_FILENO) && redirect(out_file.c_str(), kWrite, STDOUT_FILENO) &&
                 redirect(err_file.c_str(), kWrite, STDERR_FILENO);
    // The group changes first, since the right to change it may be lost with the user id. The
    // output files are already open, so that user needs no access to the folder.
    if (ready && run_as_user) ready = ::setgid(*run_as_user) == 0 && ::setuid(*run_as_user) == 0;
    // execv returns only on failure. Status 127 then reports any failed step, and _exit skips the
    // exit handlers and buffers copied from the parent.
    if (ready) ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (pid_ < 0) ADD_FAILURE() << "fork failed";
}

ChildProcess::~ChildProcess() {
  // A child already waited for is left alone, because the system may have given its id to another
  // process.
  if (pid_ > 0 && !waited_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

ProgramRun ChildProcess::wait() {
  ProgramRun run;
  int status = 0;
  if (::waitpid(pid_, &status, 0) != pid_) {
    ADD_FAILURE() << "waitpid failed";
    return run;
  }
  // Tells the destructor that the child is gone; a failed waitpid leaves it unset.
  waited_ = true;
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  // A child killed before it set up its output wrote nothing.
  for (auto [file, text] : {std::pair{"out", &run.out}, std::pair{"err", &run.err}}) {
    if (std::filesystem::exists(output_dir_ / file)) *text = read_file(output_dir_ / file);
  }
  return run;
}

ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       std::optional<uid_t> run_as_user) {
  // The temporary object, and with it the output folder, lives until wait has returned its texts.
  return ChildProcess(program, arguments, run_as_user).wait();
}

}  // namespace vespolin::test_support
