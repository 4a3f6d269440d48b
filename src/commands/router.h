// The command router: receives the page's named calls and answers each once.
//
// Synchronous commands run one at a time, in arrival order, on the router's
// command thread; asynchronous ones go whole to the blocking pool, where they
// decode their own arguments. handle() never runs a command on the caller's
// thread, so the desktop layer may call it from its main thread. The router
// keeps no state of its own besides its table.
//
// Bodies report failures as values (Outcome). An exception that escapes an
// asynchronous body answers its call with the command's task-failure error; one
// that escapes a synchronous body is a fatal internal error, as a poisoned lock is.
#pragma once

#include <memory>
#include <string>

#include "commands/command_table.h"
#include "platform/command_channel.h"
#include "platform/host.h"

namespace vespolin::commands {

// The table of every command of the application, as the command modules register them.
CommandTable all_commands();

class Router : public platform::CommandHandler {
 public:
  // `command_thread` must run its tasks one at a time in the order given
  // (a platform::ThreadPool of one thread; tests may run them inline).
  // Destroying the router waits for the synchronous commands already handed to it.
  Router(Context context, std::unique_ptr<platform::BlockingPool> command_thread, CommandTable table = all_commands());

  // False, without answering, for a name that is no command.
  bool handle(const std::string& name, platform::CommandPayload payload, platform::Responder respond) override;

  // The same for a call whose arguments arrive as JSON text, as the page sends
  // them. Text that is not exactly one JSON value by the strict reader (a key
  // given twice, trailing text, ...) is refused for every command with
  // "invalid args for command `<name>`: <reason>"; nothing runs.
  bool handle_text(const std::string& name, std::string_view args_json, platform::Responder respond);

 private:
  Context context_;
  CommandTable table_;
  // Declared last, so destroyed first: the queued commands finish while the table and context live.
  std::unique_ptr<platform::BlockingPool> command_thread_;
};

// The command thread of the desktop program: one thread for the synchronous commands.
std::unique_ptr<platform::BlockingPool> make_command_thread();

}  // namespace vespolin::commands
