/*
 * Finds a command's argument in its payload and words the refusals; the decoding templates in the
 * header build on these and read a null pointer as an absent key.
 */
#include "commands/args.h"

namespace vespolin::commands {

Arg<const json::Value*> Args::find(std::string_view key) const {
  // Tested first because std::get below throws when the payload holds bytes.
  if (std::holds_alternative<std::vector<uint8_t>>(payload_)) {
    return refuse(key, "command " + std::string(command_) + " expected a value for key " + std::string(key) +
                           " but the IPC call used a bytes payload");
  }
  const json::Value& object = std::get<json::Value>(payload_);
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  if (found == object.end()) return nullptr;
  // Points into the payload, so it is valid only while that lives.
  return &*found;
}

Refusal Args::refuse(std::string_view key, std::string_view reason) const {
  return {"invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
          "`: " + std::string(reason)};
}

Refusal Args::missing(std::string_view key) const {
  return refuse(key, "command " + std::string(command_) + " missing required key " + std::string(key));
}

}  // namespace vespolin::commands
