/*
 * Converts the Outcome of a command body into the channel's reply, and keeps the map from command
 * name to Command. Registration goes through one private add, which ends the process on a
 * duplicate name; find then hands out pointers into the map.
 */
#include "commands/command_table.h"

#include <cstdio>
#include <cstdlib>

namespace vespolin::commands {

platform::CommandReply Outcome::to_reply() && {
  if (auto* reply = std::get_if<json::Value>(&state_)) return platform::CommandReply::ok(std::move(*reply));
  if (auto* error = std::get_if<AppError>(&state_)) return platform::CommandReply::error(error->to_ipc_error());
  // Refusal is the one alternative left after the two checks above.
  return platform::CommandReply::refusal(std::move(std::get<Refusal>(state_).text));
}

void CommandTable::add_sync(std::string name, CommandBody body) {
  add(std::move(name), Command{Command::Run::Sync, std::move(body), {}});
}

void CommandTable::add_async(std::string name, std::string task_failure, CommandBody body) {
  add(std::move(name), Command{Command::Run::Async, std::move(body), std::move(task_failure)});
}

void CommandTable::add(std::string name, Command command) {
  // A taken name leaves the first registration in place, and entry then points at it.
  auto [entry, added] = commands_.emplace(std::move(name), std::move(command));
  if (!added) {
    // Two modules claiming one name is a build mistake, not a run-time condition.
    std::fprintf(stderr, "command registered twice: %s\n", entry->first.c_str());
    std::abort();
  }
}

const Command* CommandTable::find(std::string_view name) const {
  // The map's std::less<> compares a string_view directly, so no std::string is built.
  auto found = commands_.find(name);
  return found == commands_.end() ? nullptr : &found->second;
}

}  // namespace vespolin::commands
