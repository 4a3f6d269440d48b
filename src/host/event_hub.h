// Events from the native side to the page. emit() may be called from any thread
// and never waits: the payload is written as JSON at once and handed to the main
// thread, which delivers it when the page listens for that event name and keeps
// it queued until then, so events sent while the page is still starting are not
// lost. A new document forgets what the previous one listened for.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace vespolin::host {

// Runs a task on the main thread, later and never inside the caller.
using MainThreadPoster = std::function<void(std::function<void()>)>;

// Hands one event to the page: its name and its payload as JSON text.
using EventDelivery = std::function<void(const std::string& event, const std::string& payload_json)>;

class EventHub : public platform::EventSink {
 public:
  explicit EventHub(MainThreadPoster post_to_main) : post_to_main_(std::move(post_to_main)) {}

  // Any thread.
  void emit(std::string_view event, const json::Value& payload) override;

  // Main thread only. Sets where events go once the page listens.
  void attach(EventDelivery deliver) { deliver_ = std::move(deliver); }
  // The page listens for `event` from now on: the queued events of that name are delivered in order.
  void listen(const std::string& event);
  // Main thread only. Whether the page listens for `event` now.
  bool listens(const std::string& event) const { return deliver_ && listened_.contains(event); }
  // Sends an event that only matters now (a drag under the pointer): delivered
  // when the page listens for it, otherwise dropped rather than queued.
  void send_if_listened(const std::string& event, const json::Value& payload);
  // A new document was loaded: nothing is listened for until it asks.
  void forget_listeners() { listened_.clear(); }

 private:
  void arrive(const std::string& event, std::string payload_json);

  MainThreadPoster post_to_main_;
  EventDelivery deliver_;
  std::set<std::string> listened_;
  std::map<std::string, std::deque<std::string>> queued_;
};

}  // namespace vespolin::host
