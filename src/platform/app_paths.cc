#include "platform/app_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vespolin::platform {
namespace {

std::filesystem::path home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
  return "/";
}

// An XDG base folder: the variable when it holds an absolute path, else the fallback below home.
std::filesystem::path xdg_dir(const char* variable, const char* fallback) {
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') return value;
  return home_dir() / fallback;
}

}  // namespace

std::filesystem::path config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config") / std::string(kAppIdentifier); }

std::filesystem::path data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share") / std::string(kAppIdentifier); }

std::filesystem::path log_dir() { return data_dir() / "logs"; }

}  // namespace vespolin::platform
