// The command channel as the core sees it: a named call with a JSON payload,
// answered exactly once through a responder. The desktop layer delivers the
// page's calls to a CommandHandler and carries the answers back to the page.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "json/json.h"

namespace vespolin::platform {

// What a call carries: a JSON value (the page sends an object of arguments), or raw bytes.
using CommandPayload = std::variant<json::Value, std::vector<uint8_t>>;

// The one answer of a call.
struct CommandReply {
  enum class Kind {
    Ok,       // `value` is the reply (null for commands that return nothing)
    Error,    // `value` is the command error object {"code", "message"}
    Refusal,  // `text` is the framework's plain text (undecodable arguments, ...)
  };
  Kind kind = Kind::Ok;
  json::Value value;
  std::string text;

  static CommandReply ok(json::Value value) { return {Kind::Ok, std::move(value), {}}; }
  static CommandReply error(json::Value error_object) { return {Kind::Error, std::move(error_object), {}}; }
  static CommandReply refusal(std::string text) { return {Kind::Refusal, nullptr, std::move(text)}; }
};

// Called exactly once per handled call, from any thread.
using Responder = std::function<void(CommandReply)>;

class CommandHandler {
 public:
  virtual ~CommandHandler() = default;
  // Takes a call. Returns false, without answering, when `name` is no command;
  // otherwise the call is answered through `respond`, now or later, on any thread.
  // Never blocks for the command's work.
  virtual bool handle(const std::string& name, CommandPayload payload, Responder respond) = 0;
};

}  // namespace vespolin::platform
