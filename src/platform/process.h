// Starting helper programs directly (never through a shell) and collecting
// their exit without leaving zombies behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "error.h"

namespace vespolin::platform::process {

// Starts argv[0] (searched on PATH when it has no "/") with the other elements
// as its arguments, each passed unchanged. The child gets a session of its own,
// standard input from /dev/null, default signal handling and none of this
// program's descriptors beyond the standard three; its output is inherited.
// Fails with AppError::Io carrying the system's error text when it cannot start.
Result<pid_t> spawn(const std::vector<std::string>& argv);

// Collects the child's exit in the background; the caller never waits for it.
void reap_in_background(pid_t pid);

// Waits at most `grace` for the child to end. Gives its wait status when it
// ended in time; otherwise gives none and leaves it to reap_in_background.
std::optional<int> wait_briefly(pid_t pid, std::chrono::milliseconds grace);

// "{program} が終了コード {n} で終了しました" or "... がシグナル {n} で終了しました";
// empty for a clean exit (status 0).
std::string describe_failure(std::string_view program, int wait_status);

}  // namespace vespolin::platform::process
