/*
 * Builds the JSON text that answers a command, and the plain sentences used when a command is
 * refused. Error and Refusal replies both set ok to false; they differ in what goes under error,
 * the reply's JSON value or its text. The three message helpers return bare text and do not wrap
 * it in an envelope.
 */
#include "host/envelope.h"

#include "error.h"

namespace vespolin::host {

std::string envelope_json(const platform::CommandReply& reply) {
  json::Value envelope = json::Value::object();
  switch (reply.kind) {
    case platform::CommandReply::Kind::Ok:
      envelope["ok"] = true;
      envelope["value"] = reply.value;
      break;
    case platform::CommandReply::Kind::Error:
      envelope["ok"] = false;
      envelope["error"] = reply.value;
      break;
    case platform::CommandReply::Kind::Refusal:
      envelope["ok"] = false;
      envelope["error"] = reply.text;
      break;
  }
  return json::write(envelope);
}

std::string command_not_found(std::string_view name) { return format_message("command {} not found", {name}); }

std::string operation_refused(std::string_view operation, std::string_view reason) {
  return format_message("{} not allowed: {}", {operation, reason});
}

std::string invalid_arguments(std::string_view name, std::string_view reason) {
  return format_message("invalid args for command `{}`: {}", {name, reason});
}

}  // namespace vespolin::host
