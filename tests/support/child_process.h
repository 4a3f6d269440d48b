// Runs a built program as a child process, with its standard output and error
// captured, for tests of a program's command line, output and exit status.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vespolin::test_support {

// How a child ended and what it wrote.
struct ProgramRun {
  std::optional<int> exit_status;  // none when a signal ended it
  std::optional<int> signal;       // the signal that ended it
  std::string out;
  std::string err;
};

class ChildProcess {
 public:
  // Starts `program` with `arguments` (the program's name not included) and no
  // standard input; with `run_as_user`, under that user id and its group id.
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               std::optional<uid_t> run_as_user = std::nullopt);
  // Kills a child that was not waited for.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Waits for the child to end.
  ProgramRun wait();

 private:
  TempDir output_dir_;
  pid_t pid_ = -1;
  bool waited_ = false;
};

// Starts the program and waits for it.
ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       std::optional<uid_t> run_as_user = std::nullopt);

}  // namespace vespolin::test_support
