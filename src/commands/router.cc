/*
 * Looks up each call by name and sends it to one of two executors, according to how its command
 * was registered. JSON text is first parsed and then follows the same path as a decoded payload.
 * The responder travels with the task and is called with the body's outcome on the thread that ran
 * it.
 */
#include "commands/router.h"

#include <exception>

#include "commands/import.h"
#include "commands/item_files.h"
#include "commands/item_links.h"
#include "commands/item_locations.h"
#include "commands/items.h"
#include "commands/library.h"
#include "commands/maintenance.h"
#include "commands/notes.h"
#include "commands/smart_filters.h"
#include "commands/tags.h"
#include "platform/thread_pool.h"

namespace vespolin::commands {
namespace {

// `args` lives only for this call, so a body must not keep it.
platform::CommandReply run_body(const Command& command, Context& context, const std::string& name,
                                const platform::CommandPayload& payload) {
  Args args(name, payload);
  return command.body(context, args).to_reply();
}

// An asynchronous command's task: an exception that escapes the body ends the
// task abnormally and answers the call with the command's own failure text.
platform::CommandReply run_task(const Command& command, Context& context, const std::string& name,
                                const platform::CommandPayload& payload) {
  try {
    return run_body(command, context, name, payload);
  } catch (const std::exception& failure) {
    // The command's text takes what() at its {}: a library_check that throws "x" gives
    // "整合性チェックが失敗しました: x".
    return Outcome(AppError::library(format_message(command.task_failure, {failure.what()}))).to_reply();
  }
}

}  // namespace

CommandTable all_commands() {
  CommandTable table;
  register_library_commands(table);
  register_item_commands(table);
  register_note_commands(table);
  register_tag_commands(table);
  register_smart_filter_commands(table);
  register_item_location_commands(table);
  register_item_link_commands(table);
  register_item_file_commands(table);
  register_maintenance_commands(table);
  register_import_commands(table);
  return table;
}

Router::Router(Context context, std::unique_ptr<platform::BlockingPool> command_thread, CommandTable table)
    : context_(std::move(context)), table_(std::move(table)), command_thread_(std::move(command_thread)) {}

bool Router::handle(const std::string& name, platform::CommandPayload payload, platform::Responder respond) {
  const Command* command = table_.find(name);
  if (command == nullptr) return false;
  if (command->run == Command::Run::Sync) {
    // Capturing `this` and a pointer into the table is sound because the router's destruction
    // waits for these tasks before the table goes.
    command_thread_->spawn([this, command, name, payload = std::move(payload), respond = std::move(respond)] {
      respond(run_body(*command, context_, name, payload));
    });
  } else {
    // The task owns copies of all it uses, so it may outlive the router.
    context_.pool.spawn(
        [command = *command, context = context_, name, payload = std::move(payload),
         respond = std::move(respond)]() mutable { respond(run_task(command, context, name, payload)); });
  }
  return true;
}

bool Router::handle_text(const std::string& name, std::string_view args_json, platform::Responder respond) {
  // Checked before parsing, so an unknown name yields false even when its JSON is broken.
  if (table_.find(name) == nullptr) return false;
  auto payload = json::parse(args_json);
  if (!payload) {
    // Answered at once on the caller's thread; true means the call was answered, not that it
    // succeeded.
    respond(platform::CommandReply::refusal("invalid args for command `" + name + "`: " + payload.error().message));
    return true;
  }
  return handle(name, std::move(payload).value(), std::move(respond));
}

// Exactly one thread: a second would let synchronous commands overlap and overtake each other.
std::unique_ptr<platform::BlockingPool> make_command_thread() { return std::make_unique<platform::ThreadPool>(1); }

}  // namespace vespolin::commands
