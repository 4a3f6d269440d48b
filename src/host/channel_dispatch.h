// Where each call of the page goes. Names with a colon ("dialog:open") are
// operations of the desktop framework: run on the main thread when the page's
// grants allow them, refused otherwise. Every other name is an application
// command, handed to the command handler, which returns at once (it runs the
// command elsewhere), so the main thread never waits for a command. Calls from a document outside the page
// scheme are refused whatever they ask.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "host/event_hub.h"
#include "platform/command_channel.h"

namespace vespolin::host {

// The framework operations behind the grants (dialogs, opener, window).
class FrameworkOperations {
 public:
  virtual ~FrameworkOperations() = default;
  // Runs operation `name` on the main thread with its argument object and
  // answers through `respond` (now or later, on the main thread). Returns false,
  // without answering, when `name` is no operation of this object.
  virtual bool run(std::string_view name, const json::Value& args, platform::Responder respond) = 0;
};

// The channel's own operation: the page starts listening for an event name.
inline constexpr std::string_view kListenOperation = "event:listen";

// One call as it arrived from the page.
struct PageCall {
  std::string name;
  platform::CommandPayload payload;
  std::string document_url;  // the URL of the calling document
};

class ChannelDispatcher {
 public:
  // `grants` names the framework operations the page may call (kListenOperation included).
  ChannelDispatcher(platform::CommandHandler& commands, FrameworkOperations& operations, EventHub& events,
                    std::span<const std::string_view> grants)
      : commands_(commands), operations_(operations), events_(events), grants_(grants) {}

  // Main thread. Answers the call exactly once through `respond`.
  void dispatch(PageCall call, platform::Responder respond);

 private:
  void run_operation(const PageCall& call, platform::Responder respond);
  bool is_granted(std::string_view name) const;

  platform::CommandHandler& commands_;
  FrameworkOperations& operations_;
  EventHub& events_;
  std::span<const std::string_view> grants_;
};

}  // namespace vespolin::host
