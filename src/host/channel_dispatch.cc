/*
 * Takes a page call through its checks in order, calling document, kind of name, grant and
 * argument shape, and answers a refusal at the first that fails.
 */
#include "host/channel_dispatch.h"

#include <algorithm>

#include "host/envelope.h"
#include "host/url_policy.h"

namespace vespolin::host {

using platform::CommandReply;

bool ChannelDispatcher::is_granted(std::string_view name) const {
  return std::find(grants_.begin(), grants_.end(), name) != grants_.end();
}

void ChannelDispatcher::dispatch(PageCall call, platform::Responder respond) {
  if (!is_page_url(call.document_url)) {
    respond(CommandReply::refusal(operation_refused(call.name, "the calling content is not the application page")));
    return;
  }
  if (call.name.find(':') != std::string::npos) {
    run_operation(call, std::move(respond));
    return;
  }
  // `respond` is not moved, since it is needed again when handle() returns false. The payload is
  // moved, so only the name may be used afterwards.
  if (!commands_.handle(call.name, std::move(call.payload), respond)) {
    respond(CommandReply::refusal(command_not_found(call.name)));
  }
}

void ChannelDispatcher::run_operation(const PageCall& call, platform::Responder respond) {
  // Comes before the name is looked up: an unknown operation without a grant is reported as not
  // granted.
  if (!is_granted(call.name)) {
    respond(CommandReply::refusal(operation_refused(call.name, "not granted to the page")));
    return;
  }
  // A payload holding something other than JSON gives null here.
  const auto* args = std::get_if<json::Value>(&call.payload);
  if (args == nullptr || !args->is_object()) {
    respond(CommandReply::refusal(invalid_arguments(call.name, "expected an object of arguments")));
    return;
  }
  if (call.name == kListenOperation) {
    const auto event = args->find("event");
    if (event == args->end() || !event->is_string()) {
      respond(CommandReply::refusal(invalid_arguments(call.name, "missing required key event")));
      return;
    }
    // Registered before the answer, so the hub knows the event by the time the page's listen()
    // resolves.
    events_.listen(event->get<std::string>());
    respond(CommandReply::ok(nullptr));
    return;
  }
  if (!operations_.run(call.name, *args, respond)) {
    respond(CommandReply::refusal(operation_refused(call.name, "no such operation")));
  }
}

}  // namespace vespolin::host
