#include "commands/kill_point.h"

#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <optional>
#include <string_view>
#include <utility>

namespace vespolin::kill_point {
namespace {

// Set before any thread runs, read only afterwards.
std::optional<KillPoint> chosen;
// Whether a call of the chosen command runs. The loop makes one call at a time,
// and nothing else of the program renames, removes or makes a file meanwhile.
std::atomic<bool> counting{false};
std::atomic<int> succeeded{0};

void after_success(std::string_view file_call) {
  if (!counting || chosen->file_call != file_call) return;
  if (++succeeded == chosen->nth) ::raise(SIGKILL);
}

// The C library's definition of `name`, which the definitions below hide.
template <typename Function>
Function* c_library(const char* name) {
  return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

// Makes the call through `next` and reports a success (0) as `file_call`.
template <typename Function, typename... Args>
int observed(Function* next, std::string_view file_call, Args... args) {
  const int result = next(args...);
  if (result == 0) after_success(file_call);
  return result;
}

}  // namespace

void choose(KillPoint point) { chosen = std::move(point); }

CommandCall::CommandCall(const std::string& command) {
  if (chosen && chosen->command == command) counting = true;
}

CommandCall::~CommandCall() { counting = false; }

}  // namespace vespolin::kill_point

using vespolin::kill_point::c_library;
using vespolin::kill_point::observed;

extern "C" {

int rename(const char* from, const char* to) noexcept {
  static auto* const next = c_library<int(const char*, const char*)>("rename");
  return observed(next, "rename", from, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) noexcept {
  static auto* const next = c_library<int(int, const char*, int, const char*, unsigned int)>("renameat2");
  return observed(next, "renameat2", from_dir, from, to_dir, to, flags);
}

int remove(const char* path) noexcept {
  static auto* const next = c_library<int(const char*)>("remove");
  return observed(next, "remove", path);
}

int mkdir(const char* path, mode_t mode) noexcept {
  static auto* const next = c_library<int(const char*, mode_t)>("mkdir");
  return observed(next, "mkdir", path, mode);
}

}  // extern "C"
