// The texts that travel over the command channel to the page's injected script.
//
// Every answer is one JSON envelope: {"ok":true,"value":...} resolves the page's
// promise with the value; {"ok":false,"error":...} rejects it with the error as
// it is: the command error object {code, message}, or a plain string when the
// framework refused the call (unknown command, undecodable arguments, refused
// operation). The page tells the two apart by that shape.
#pragma once

#include <string>
#include <string_view>

#include "platform/command_channel.h"

namespace vespolin::host {

// The envelope of one answer.
std::string envelope_json(const platform::CommandReply& reply);

// Framework refusals, as plain text.
std::string command_not_found(std::string_view name);
std::string operation_refused(std::string_view operation, std::string_view reason);
std::string invalid_arguments(std::string_view name, std::string_view reason);

}  // namespace vespolin::host
