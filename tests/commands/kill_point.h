// The point at which item_command_loop kills itself when told to: right after a
// chosen file operation of a chosen command has succeeded, so that the kill
// trial lands between a command's file step and its row step for certain
// instead of by chance.
//
// The operations are caught where the program calls the C library: this file
// defines rename, renameat2, remove and mkdir, which the program's own code and
// the C++ library's file functions then call, and which call the C library's.
// Only the program that links this file is affected.
#pragma once

#include <string>

namespace vespolin::kill_point {

struct KillPoint {
  std::string command;  // a command name, such as "note_write"
  // "rename", "renameat2", "remove" or "mkdir"
  std::string file_call;
  // The kill follows the nth success of file_call (from 1) among all calls of command.
  int nth = 1;
};

// Chooses the point; before any other thread runs. Without it, nothing is killed.
void choose(KillPoint point);

// Counts the chosen file operation while it lives, when `command` is the chosen one.
class CommandCall {
 public:
  explicit CommandCall(const std::string& command);
  ~CommandCall();
  CommandCall(const CommandCall&) = delete;
  CommandCall& operator=(const CommandCall&) = delete;
};

}  // namespace vespolin::kill_point
