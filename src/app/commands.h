// The command side of the program: the managed application state, the blocking
// pool and the command router, wired to the desktop services.
#pragma once

#include <memory>

#include "host/desktop_app.h"
#include "platform/command_channel.h"

namespace vespolin::app {

class Commands {
 public:
  explicit Commands(host::DesktopServices& services);
  ~Commands();
  Commands(const Commands&) = delete;
  Commands& operator=(const Commands&) = delete;

  platform::CommandHandler& handler();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace vespolin::app
