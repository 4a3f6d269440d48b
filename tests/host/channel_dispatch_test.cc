/*
 * Sends calls through a ChannelDispatcher wired to fake commands and operations, and compares the
 * JSON envelope made from each reply. A call carries a name, a payload and the address of the
 * calling document; commands go to one fake, and operations go to the other only when kGrants
 * lists them. Events take a second path through EventHub, which posts its work to posted_ for the
 * test to run by hand and holds emitted events until a listen call names them.
 */
#include "host/channel_dispatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "host/envelope.h"

namespace vespolin::host {
namespace {

using platform::CommandReply;

// Knows one command, "echo", which answers with its payload, and "fail", which
// answers with a command error.
class FakeCommands : public platform::CommandHandler {
 public:
  bool handle(const std::string& name, platform::CommandPayload payload, platform::Responder respond) override {
    // Recorded before the name is examined, so an empty list proves that a refused call never got
    // as far as the commands.
    calls.push_back(name);
    if (name == "echo") {
      // Needs the JSON alternative of the payload; std::get throws std::bad_variant_access if
      // "echo" arrives with bytes.
      respond(CommandReply::ok(std::get<json::Value>(payload)));
      return true;
    }
    if (name == "fail") {
      respond(CommandReply::error(AppError::no_library_open().to_ipc_error()));
      return true;
    }
    // Returning false without responding leaves the answer to the dispatcher, which then sends the
    // "not found" refusal.
    return false;
  }
  std::vector<std::string> calls;
};

class FakeOperations : public FrameworkOperations {
 public:
  bool run(std::string_view name, const json::Value& args, platform::Responder respond) override {
    if (name != "dialog:ask") return false;
    respond(CommandReply::ok(args));
    return true;
  }
};

class ChannelDispatchTest : public testing::Test {
 protected:
  // Answers arrive synchronously here; the envelope is what the page receives.
  std::string call(std::string name, platform::CommandPayload payload = json::Value::object(),
                   std::string document = "vespolin://localhost/") {
    std::optional<std::string> envelope;
    int answers = 0;
    // The callback writes to locals by reference, so the answer has to come before this function
    // returns. Counting the answers catches a missing reply as well as a second one.
    dispatcher_.dispatch({std::move(name), std::move(payload), std::move(document)}, [&](CommandReply reply) {
      envelope = envelope_json(reply);
      ++answers;
    });
    EXPECT_EQ(answers, 1);
    return envelope.value_or("");
  }

  FakeCommands commands_;
  FakeOperations operations_;
  std::vector<std::function<void()>> posted_;
  // Posting only stores the task. Tests can therefore look at the state between an emit and its
  // delivery, and nothing moves until they loop over posted_.
  EventHub events_{[this](std::function<void()> task) { posted_.push_back(std::move(task)); }};
  // "dialog:open" is granted but unknown to FakeOperations, which separates the "no such
  // operation" refusal from the "not granted" one.
  static constexpr std::string_view kGrants[] = {kListenOperation, "dialog:ask", "dialog:open"};
  ChannelDispatcher dispatcher_{commands_, operations_, events_, kGrants};
};

TEST_F(ChannelDispatchTest, CommandsAnswerWithTheirValueOrTheirErrorObject) {
  EXPECT_EQ(call("echo", json::Value{{"path", "/a.vespolin"}}), R"({"ok":true,"value":{"path":"/a.vespolin"}})");
  EXPECT_EQ(call("fail"),
            R"({"ok":false,"error":{"code":"no_library_open","message":"ライブラリが開かれていません"}})");
}

TEST_F(ChannelDispatchTest, UnknownCommandsAreRefusedWithPlainText) {
  EXPECT_EQ(call("Echo"), R"({"ok":false,"error":"command Echo not found"})");
  // Names must match exactly. The two spaces in the expected text are the one that ends the name
  // and the one that belongs to the message.
  EXPECT_EQ(call("echo "), R"({"ok":false,"error":"command echo  not found"})");
}

TEST_F(ChannelDispatchTest, OperationsRunOnlyWhenGranted) {
  EXPECT_EQ(call("dialog:ask", json::Value{{"message", "消しますか"}}),
            R"({"ok":true,"value":{"message":"消しますか"}})");
  EXPECT_EQ(call("clipboard:write_text", json::Value{{"text", "x"}}),
            R"({"ok":false,"error":"clipboard:write_text not allowed: not granted to the page"})");
  EXPECT_EQ(call("dialog:open"), R"({"ok":false,"error":"dialog:open not allowed: no such operation"})");
  // The grant alone is not enough: a byte payload is turned down before the fake, which would have
  // echoed its arguments with ok.
  EXPECT_EQ(call("dialog:ask", std::vector<uint8_t>{1, 2}),
            R"({"ok":false,"error":"invalid args for command `dialog:ask`: expected an object of arguments"})");
  EXPECT_TRUE(commands_.calls.empty());
}

TEST_F(ChannelDispatchTest, CallsFromOtherContentAreRefused) {
  // Another site, a blank page and the application's own file scheme are all refused, although
  // "echo" would answer the main document. Only the start of the message is compared, which leaves
  // the wording of the reason open.
  for (const char* document : {"https://example.com/", "about:blank", "vespolin-file://localhost/a.html"}) {
    const std::string envelope = call("echo", json::Value::object(), document);
    EXPECT_TRUE(envelope.starts_with(R"({"ok":false,"error":"echo not allowed: )")) << envelope;
  }
  EXPECT_TRUE(commands_.calls.empty());
}

TEST_F(ChannelDispatchTest, ListeningDeliversTheEventsQueuedBeforeIt) {
  std::vector<std::pair<std::string, std::string>> delivered;
  events_.attach([&](const std::string& event, const std::string& payload) { delivered.emplace_back(event, payload); });
  events_.emit("thumbnail:ready", json::Value{{"itemId", "01a"}});
  events_.emit("items:refreshed", 3);
  events_.emit("thumbnail:ready", json::Value{{"itemId", "01b"}});
  // Running the posted tasks without a listener must not lose the events; they stay queued.
  for (auto& task : posted_) task();
  EXPECT_TRUE(delivered.empty());

  // The listen call itself hands over the queue, without another posted task. It takes only the
  // events of its own name, in the order of emission: 01a, then 01b, passing over the
  // "items:refreshed" emitted between them.
  EXPECT_EQ(call(std::string(kListenOperation), json::Value{{"event", "thumbnail:ready"}}),
            R"({"ok":true,"value":null})");
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[0], (std::pair<std::string, std::string>{"thumbnail:ready", R"({"itemId":"01a"})"}));
  EXPECT_EQ(delivered[1], (std::pair<std::string, std::string>{"thumbnail:ready", R"({"itemId":"01b"})"}));

  // Now delivered as it arrives; the other name stays queued until its listener comes.
  posted_.clear();
  events_.emit("thumbnail:ready", json::Value{{"itemId", "01c"}});
  for (auto& task : posted_) task();
  EXPECT_EQ(delivered.size(), 3u);
  call(std::string(kListenOperation), json::Value{{"event", "items:refreshed"}});
  ASSERT_EQ(delivered.size(), 4u);
  EXPECT_EQ(delivered[3], (std::pair<std::string, std::string>{"items:refreshed", "3"}));
}

TEST_F(ChannelDispatchTest, ANewDocumentListensAfresh) {
  std::vector<std::string> delivered;
  events_.attach([&](const std::string&, const std::string& payload) { delivered.push_back(payload); });
  call(std::string(kListenOperation), json::Value{{"event", "items:refreshed"}});
  // From here the earlier listen call no longer counts, so the next event is queued as if nobody
  // had ever listened, and arrives only after the second listen call.
  events_.forget_listeners();
  events_.emit("items:refreshed", 1);
  for (auto& task : posted_) task();
  EXPECT_TRUE(delivered.empty());
  call(std::string(kListenOperation), json::Value{{"event", "items:refreshed"}});
  EXPECT_EQ(delivered, std::vector<std::string>{"1"});
}

TEST_F(ChannelDispatchTest, LiveEventsAreDroppedWhenNobodyListens) {
  std::vector<std::string> delivered;
  events_.attach([&](const std::string&, const std::string& payload) { delivered.push_back(payload); });
  // Unlike emit, this keeps nothing for later: "over" is still absent after the listen call.
  // "leave" then arrives at once, with no posted task to run.
  events_.send_if_listened("drag-drop", json::Value{{"type", "over"}});
  call(std::string(kListenOperation), json::Value{{"event", "drag-drop"}});
  EXPECT_TRUE(delivered.empty());
  events_.send_if_listened("drag-drop", json::Value{{"type", "leave"}});
  EXPECT_EQ(delivered, std::vector<std::string>{R"({"type":"leave"})"});
}

TEST(Envelope, RefusalsArePlainStringsAndErrorsAreObjects) {
  EXPECT_EQ(envelope_json(CommandReply::ok(nullptr)), R"({"ok":true,"value":null})");
  EXPECT_EQ(envelope_json(CommandReply::refusal("invalid args `path` for command `library_open`: x")),
            R"({"ok":false,"error":"invalid args `path` for command `library_open`: x"})");
  // An empty message is still written as a key, so the error object keeps its shape.
  EXPECT_EQ(envelope_json(CommandReply::error(AppError::library("").to_ipc_error())),
            R"({"ok":false,"error":{"code":"library","message":""}})");
  // A hostile file name with invalid UTF-8 still makes a readable envelope.
  EXPECT_EQ(envelope_json(CommandReply::ok("a\xff")), "{\"ok\":true,\"value\":\"a\xEF\xBF\xBD\"}");
}

}  // namespace
}  // namespace vespolin::host
