/*
 * Carries events from any thread to the page: emit() serialises the payload in the calling thread
 * and posts it, then arrive() delivers or queues it on the main thread. emit() itself touches
 * neither listened_ nor queued_, so they need no lock.
 */
#include "host/event_hub.h"

namespace vespolin::host {

void EventHub::emit(std::string_view event, const json::Value& payload) {
  // The task keeps a raw this, so the hub must outlive the tasks it has posted.
  post_to_main_([this, event = std::string(event), payload_json = json::write(payload)]() mutable {
    arrive(event, std::move(payload_json));
  });
}

void EventHub::arrive(const std::string& event, std::string payload_json) {
  if (listens(event)) {
    deliver_(event, payload_json);
  } else {
    queued_[event].push_back(std::move(payload_json));
  }
}

void EventHub::send_if_listened(const std::string& event, const json::Value& payload) {
  if (listens(event)) deliver_(event, json::write(payload));
}

void EventHub::listen(const std::string& event) {
  listened_.insert(event);
  if (!deliver_) return;
  // extract() takes the queue out of the map first, so listening to the same name again does not
  // deliver these events twice.
  auto queued = queued_.extract(event);
  if (queued.empty()) return;
  for (const std::string& payload_json : queued.mapped()) deliver_(event, payload_json);
}

}  // namespace vespolin::host
