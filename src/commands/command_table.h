// The table of commands the router answers, and what a command body gives back.
//
// Each command module adds its own rows (register_library_commands, ...); the
// router builds the table once from all of them. A body reads its arguments with
// Args and returns an Outcome: its reply value, the AppError it failed with, or
// the Refusal of its arguments. Both VESPOLIN_TRY forms work inside a body for
// either kind of failure.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "commands/app_state.h"
#include "commands/args.h"
#include "error.h"
#include "json/json.h"
#include "platform/command_channel.h"
#include "platform/host.h"

namespace vespolin::commands {

// What the command bodies reach: the shared state and the desktop facilities.
// Everything referred to outlives the router and every task it starts.
struct Context {
  AppState& state;
  platform::EventSink& events;
  // Asynchronous commands, the refresh after opening a library, thumbnail jobs.
  platform::BlockingPool& pool;
  platform::LocalFileScope& file_scope;
  platform::ClipboardReader& clipboard;
  platform::Launcher& launcher;
  // recent_libraries.json in the application's configuration folder.
  std::filesystem::path recent_list_file;
};

class Outcome {
 public:
  Outcome(json::Value reply) : state_(std::move(reply)) {}  // NOLINT: implicit by design
  Outcome(AppError error) : state_(std::move(error)) {}     // NOLINT
  Outcome(Refusal refusal) : state_(std::move(refusal)) {}  // NOLINT
  Outcome(Result<json::Value> result)                       // NOLINT
      : state_(result ? State(std::move(result).value()) : State(std::move(result).error())) {}

  // The answer of the call: the reply, the error object {"code", "message"}, or the plain text.
  platform::CommandReply to_reply() &&;

 private:
  using State = std::variant<json::Value, AppError, Refusal>;
  State state_;
};

using CommandBody = std::function<Outcome(Context&, const Args&)>;

struct Command {
  enum class Run {
    Sync,   // on the router's command thread, in arrival order
    Async,  // on the blocking pool, arguments decoded there too
  };
  Run run = Run::Sync;
  CommandBody body;
  // Async only: the message, with "{}" for the failure's description, of the
  // AppError::Library that answers the call when its task ends abnormally.
  std::string task_failure;
};

class CommandTable {
 public:
  void add_sync(std::string name, CommandBody body);
  void add_async(std::string name, std::string task_failure, CommandBody body);
  // The command of exactly this name (byte for byte), or null.
  const Command* find(std::string_view name) const;

 private:
  void add(std::string name, Command command);
  std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace vespolin::commands
